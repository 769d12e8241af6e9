// Both programs as a shell or a desktop starts them: --help and --version, with or without a
// display, and the window program's word when there is no display at all.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun start(const char* program, const QStringList& args, bool display) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QString::fromLatin1(name));
        }
    }
    process.setProcessEnvironment(env);
    process.start(QString::fromLocal8Bit(program), args);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(Programs, HelpAndVersionWithOrWithoutADisplay) {
    const QString version = QStringLiteral(FW_VERSION);
    struct Case {
        const char* program;
        const char* name;
    };
    for (const Case c : {Case{FW_APP, "framewick"}, Case{FW_EXPORT_TOOL, "framewick-export"}}) {
        for (bool display : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (display ? " with display" : " without"));
            const ProgramRun help = start(c.program, {"--help"}, display);
            EXPECT_EQ(help.exitCode, 0);
            EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: ") + QLatin1String(c.name)))
                << help.out.toStdString();
            const ProgramRun shown = start(c.program, {"--version"}, display);
            EXPECT_EQ(shown.exitCode, 0);
            EXPECT_EQ(shown.out, QLatin1String(c.name) + u' ' + version + u'\n');
        }
    }
    // No display: one clear line and exit 1, not Qt's abort.
    const ProgramRun headless = start(FW_APP, {"a.mp4"}, false);
    EXPECT_EQ(headless.exitCode, 1);
    EXPECT_EQ(
        headless.err,
        QStringLiteral("framewick: no display: set DISPLAY or run it in a desktop session\n"));
    // An unknown option of the batch tool: one line, then its usage, exit 2.
    const ProgramRun unknown = start(FW_EXPORT_TOOL, {"--frobnicate", "a.mp4"}, false);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.startsWith(u"framewick-export: unknown option"));
    EXPECT_TRUE(unknown.err.contains(u"usage: framewick-export"));
}

} // namespace
