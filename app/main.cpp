#include "Mainfrm.h"
#include "Videofrm.h"
#include "dialogs.h"
#include "errorreport.h"
#include "filenames.h"
#include "language.h"
#include "mcilayer.h"
#include "playbackdevice.h"
#include "programdevices.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

const char* const kUsage =
    "usage: framewick [FILE...]\n"
    "  Opens the video catalogue window with the videos given: .mpg .avi .mpeg .mp4 .mov .mkv\n"
    "  .webm and the other common video types (see README.md); a .lst file is a list file\n"
    "  whose videos replace the list. Other arguments are ignored.\n"
    "  --help     this text\n"
    "  --version  the version\n";

// --help and --version answer on stdout and end the run; any other argument is the window's.
std::optional<int> answerInformation(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("framewick %s\n", FW_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

// Qt aborts when its platform cannot start; say plainly why instead, where it is plain.
bool hasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with its reason, said like any other, and the old file
    // stays; the signal's default would end the program half-way, its temporaries left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    fw::limitMemoryArenas();
    if (const auto answered = answerInformation(argc, argv)) {
        return *answered;
    }
    if (!hasDisplay()) {
        std::fputs("framewick: no display: set DISPLAY or run it in a desktop session\n", stderr);
        return 1;
    }
    fw::chooseSoundOutput();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framewick"));
    // The progress dialog may be the only window for a while; only the main window's closing
    // ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    fw::installWindowLanguage();
    fw::MciLayer layer(fw::programDevices());
    try {
        // Absolute, as the dialogs give names: a list saved from them opens from anywhere.
        TMainForm mainForm(fw::absoluteNames(fw::argumentNames(argc, argv)), layer);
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
