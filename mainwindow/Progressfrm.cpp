/*
 * Builds the progress dialog and keeps the user from closing it. closeEvent and reject let a close
 * through only after closeByOperation has set m_closing. Cancel just sets CancelRequested for the
 * running operation to poll.
 */
#include "Progressfrm.h"

#include "formfonts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

TProgressForm::TProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setupUi(this);
    setFont(fw::formFont(-12));
    // The dialog is fixed at the size its form was laid out with.
    setFixedSize(size());
    setModal(false);
    CancelRequested = false;
    connect(CancelButton, &QPushButton::clicked, this, &TProgressForm::CancelButtonClick);
}

void TProgressForm::showModeless() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        QRect frame = frameGeometry();
        // Centred on the virtual desktop, which spans every screen, not on the primary screen
        // alone.
        frame.moveCenter(desktop.center());
        move(frame.topLeft());
    }
    show();
}

void TProgressForm::closeByOperation() {
    m_closing = true;
    close();
}

void TProgressForm::setLabelText(const QString& text) {
    Label->setText(text);
    Label->adjustSize();
}

void TProgressForm::CancelButtonClick() {
    CancelRequested = true;
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

// Esc: the dialog stays.
void TProgressForm::reject() {
    if (m_closing) {
        QDialog::reject();
    }
}
