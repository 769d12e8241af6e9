#include "Mainfrm.h"
#include "Videofrm.h"
#include "dialogs.h"
#include "errorreport.h"
#include "mcilayer.h"
#include "playbackdevice.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framewick"));
    // The progress dialog may be the only window for a while; only the main window's closing
    // ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    fw::installJapaneseQtTexts();
    fw::MciLayer layer(fw::programDevices());
    try {
        TMainForm mainForm(QApplication::arguments().mid(1), layer);
        TVideoForm videoForm(layer, &mainForm);
        VideoForm = &videoForm;
        QApplication::exec();
        VideoForm = nullptr;
    } catch (const std::exception& error) {
        // An error while starting ends the program after the report.
        fw::showStandardError(fw::errorMessage(error));
    }
    return 0;
}
