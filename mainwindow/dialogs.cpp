/*
 * Runs the main window's file dialogs and message boxes through Qt, each behind a process-wide
 * stored answer. When a test has set one with setAnswer, Execute and showBox call it and show
 * nothing. qtNameFilters turns the "description|pattern" filter into Qt's form for Execute.
 * installJapaneseQtTexts loads Qt's Japanese translations once.
 */
#include "dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

namespace fw {

namespace {

// The answer stays empty until setAnswer stores one, and an empty answer lets the real dialog run.
TFileDialog::Answer& answer() {
    static TFileDialog::Answer stored;
    return stored;
}

} // namespace

void TFileDialog::setAnswer(Answer stand) {
    answer() = std::move(stand);
}

namespace {

MessageBoxes::Answer& boxAnswer() {
    static MessageBoxes::Answer stored;
    return stored;
}

MessageBoxes::Button showBox(QWidget* owner, const MessageBoxes::Shown& shown, bool centred) {
    if (boxAnswer()) {
        return boxAnswer()(shown);
    }
    QMessageBox box(QMessageBox::NoIcon, shown.caption, shown.text,
                    shown.yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    // Plain text, so that a path or message containing angle brackets shows as typed rather than
    // as markup.
    box.setTextFormat(Qt::PlainText);
    if (shown.yesNo) {
        box.setDefaultButton(QMessageBox::Yes);
    }
    if (centred) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            box.adjustSize();
            QRect frame = box.frameGeometry();
            frame.moveCenter(screen->geometry().center());
            box.move(frame.topLeft());
        }
    }
    // Any result other than Yes or No maps to Ok, which askYesNo treats as not Yes.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageBoxes::Button::Yes;
    case QMessageBox::No:
        return MessageBoxes::Button::No;
    default:
        return MessageBoxes::Button::Ok;
    }
}

} // namespace

void MessageBoxes::setAnswer(Answer answer) {
    boxAnswer() = std::move(answer);
}

bool MessageBoxes::askYesNo(QWidget* owner, const QString& text, const QString& caption) {
    return showBox(owner, Shown{text, caption, true}, false) == Button::Yes;
}

void MessageBoxes::inform(QWidget* owner, const QString& text, const QString& caption) {
    showBox(owner, Shown{text, caption, false}, true);
}

void installJapaneseQtTexts() {
    static QTranslator* translator = nullptr;
    // Once a translator is installed, this static pointer stops later calls from loading a second
    // one. A failed load leaves it null, so a later call tries again.
    if (translator != nullptr) {
        return;
    }
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (loaded->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qt"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(loaded);
        translator = loaded;
    } else {
        delete loaded;
    }
}

QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Walks description and pattern pairs; a trailing description without a pattern is dropped.
    // Example: "Video|*.avi; *.mpg|All|*.*" gives "Video (*.avi *.mpg)" and "All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            patterns.append(pattern.trimmed());
        }
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' ')));
    }
    return filters;
}

bool TFileDialog::Execute(QWidget* owner) {
    if (answer()) {
        return answer()(*this);
    }
    QFileDialog dialog(owner);
    dialog.setAcceptMode(m_kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_kind == Kind::Open) {
        dialog.setFileMode((Options & AllowMultiSelect) != 0 ? QFileDialog::ExistingFiles
                                                             : QFileDialog::ExistingFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // The overwrite question is asked only when OverwritePrompt is among the options.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, (Options & OverwritePrompt) == 0);
    }
    dialog.setNameFilters(qtNameFilters(Filter));
    QString suffix = DefaultExt;
    // A default extension given as "*.avi" or ".avi" becomes "avi", the bare suffix Qt expects.
    suffix.remove(QStringLiteral("*")).remove(u'.');
    dialog.setDefaultSuffix(suffix);
    if (!FileName.isEmpty()) {
        dialog.selectFile(FileName);
    }
    // On cancel, Files and FileName keep their earlier values.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    Files = dialog.selectedFiles();
    FileName = Files.first();
    return true;
}

} // namespace fw
