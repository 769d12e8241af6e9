#pragma once

#include "ui_Progressfrm.h"

#include <QDialog>

// The progress dialog of the long operations: a caption, one line of text, a bar and a Cancel
// button that only records the request. It stays on top, has no close box and cannot be closed
// by the user; the operation that made it closes it.
class TProgressForm : public QDialog, public Ui::TProgressForm {
    Q_OBJECT

public:
    explicit TProgressForm(QWidget* owner);

    bool CancelRequested = false;

    // Shows the dialog without modality, centred on the desktop.
    void showModeless();
    // Closes the dialog; only the running operation does this.
    void closeByOperation();
    // Sets Label's caption; the label sizes itself to its text.
    void setLabelText(const QString& text);

    void CancelButtonClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool m_closing = false;
};
