#pragma once

#include "ui_Htmlconfigfrm.h"

#include <QDialog>

#include <functional>

// The HTML export's settings: the JPEG quality (10 to 100, 50 at the start) and whether the
// entries link to their videos. No cancel: however it is closed, the export goes on. Every
// export makes a fresh one, so nothing carries over.
class THTMLConfigForm : public QDialog, public Ui::THTMLConfigForm {
    Q_OBJECT

public:
    explicit THTMLConfigForm(QWidget* owner);

    // Shows the dialog modally until it closes.
    void run();

    void CompressionQualityTrackBarChange();
    void OKButtonClick();

    // Stands in for the user of every dialog shown by run(), for tests.
    using User = std::function<void(THTMLConfigForm& dialog)>;
    static void setUser(User user);
};

// "JPG圧縮率:" position "%".
QString qualityLabelText(int position);
