#include "Htmlconfigfrm.h"

#include "formfonts.h"

namespace {

THTMLConfigForm::User& standIn() {
    static THTMLConfigForm::User user;
    return user;
}

} // namespace

QString qualityLabelText(int position) {
    return THTMLConfigForm::tr("JPG圧縮率:%1%").arg(position);
}

THTMLConfigForm::THTMLConfigForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setupUi(this);
    setFont(fw::formFont(-12));
    setFixedSize(size());
    connect(CompressionQualityTrackBar, &QSlider::valueChanged, this,
            &THTMLConfigForm::CompressionQualityTrackBarChange);
    connect(OKButton, &QPushButton::clicked, this, &THTMLConfigForm::OKButtonClick);
    // Called once by hand so that the label shows the slider's starting value before any change.
    CompressionQualityTrackBarChange();
}

void THTMLConfigForm::CompressionQualityTrackBarChange() {
    Label->setText(qualityLabelText(CompressionQualityTrackBar->value()));
    Label->adjustSize();
}

void THTMLConfigForm::OKButtonClick() {
    close();
}

void THTMLConfigForm::run() {
    // An empty std::function tests false, so only a set user skips the modal dialog.
    if (standIn()) {
        standIn()(*this);
        return;
    }
    // The stored design position, not centred.
    move(367, 253);
    exec();
}

void THTMLConfigForm::setUser(User user) {
    standIn() = std::move(user);
}
