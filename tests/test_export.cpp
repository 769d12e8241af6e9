// framewick-export as scripts call it: arguments, outputs and exit codes.
#include "filenames.h"
#include "framecode.h"
#include "listfile.h"
#include "programs.h"
#include "testmedia.h"
#include "unreadablefolder.h"
#include "videofacts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString err;
};

ToolRun exportTool(const QStringList& args, const QString& workDir = QString()) {
    QProcess process;
    if (!workDir.isEmpty()) {
        process.setWorkingDirectory(workDir);
    }
    // As a user runs it: folders the user may not read stay closed.
    fwtest::bindByPermissions(process);
    process.start(QStringLiteral(FW_EXPORT_TOOL), args);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder as the tool, which takes the system's current folder, names it.
QString realPath(const QTemporaryDir& dir) {
    return QDir(dir.path()).canonicalPath();
}

const QString kMissing = QString::fromLocal8Bit(std::strerror(ENOENT));

TEST(ExportTool, UsageErrors) {
    const QStringList cases[] = {
        {},
        {"--bogus", "a.avi"},
        {"--width", "12", "a.avi"},
        {"--width", "wide", "a.avi"},
        {"a.avi", "--strips"},
        {"--quiet"},
        {"--html", "p.html", "--quality", "9", "a.avi"},
        {"--html", "p.html", "--quality", "101", "a.avi"},
        {"--html", "p.html", "--quality", "high", "a.avi"},
        {"--jobs", "0", "a.avi"},
        {"--threads", "none", "a.avi"},
        {"--strips", "s", "--jobs", "257", "a.avi"},
        {"--strips", "s", "--threads", "65", "a.avi"},
        // Nothing to write, or settings of a catalogue without one.
        {"a.avi"},
        {"--jobs", "2", "a.avi"},
        {"--strips", "s", "--quality", "80", "a.avi"},
        {"--save-list", "l.lst", "--links", "a.avi"},
    };
    for (const QStringList& args : cases) {
        const ToolRun run = exportTool(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(u"usage:")) << run.err.toStdString();
    }
}

// On a terminal the progress is one line redrawn in place, with the count, the rate and the time
// left, a warning on a line of its own above it; piped (every other test) a line an item.
TEST(ExportTool, ProgressOnATerminalIsOneLine) {
    QTemporaryDir dir;
    const QString video = fwtest::mediaPath("mjpeg.avi");
    QProcess terminal;
    terminal.setWorkingDirectory(dir.path());
    // script gives the tool a terminal of its own and passes on what the tool writes there.
    terminal.start(QStringLiteral("script"),
                   {"-qec",
                    QStringLiteral("'%1' --jobs 1 --width 260 --strips s '%2' gone.avi '%2'")
                        .arg(QStringLiteral(FW_EXPORT_TOOL), video),
                    "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(60000));
    EXPECT_EQ(terminal.exitCode(), 3);
    const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QStringLiteral("\r\033[K3/3  "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral(" a second  0:00 left  "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\r\033[Kframewick-export: ") + realPath(dir) +
                               QStringLiteral("/gone.avi: ") + kMissing))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("\n1/3"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u'\n'));
}

TEST(ExportTool, FileErrorsNameTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile(dir.filePath("plain")).open(QIODevice::WriteOnly);
    const QString missingList = dir.filePath(QStringLiteral("missing.LST"));
    const QString badOutput = dir.filePath(QStringLiteral("no/such/dir/out.lst"));
    const QString stripsUnderFile = dir.filePath(QStringLiteral("plain/strips"));
    const std::pair<QStringList, QString> cases[] = {
        {{"--save-list", dir.filePath(QStringLiteral("out.lst")), missingList}, missingList},
        {{"--save-list", badOutput, "a.avi"}, badOutput},
        {{"--strips", stripsUnderFile, "a.avi"}, stripsUnderFile},
    };
    for (const auto& [args, named] : cases) {
        const ToolRun run = exportTool(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(named)) << run.err.toStdString();
    }
}

TEST(ExportTool, ListFilesAndStrips) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = fwtest::mediaPath("h264_longgop.mp4");
    const QString list = dir.filePath(QStringLiteral("in.Lst"));
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QFile::encodeName(video) + "\r\nmissing.avi\r\n");
    }
    const QString saved = dir.filePath(QStringLiteral("out.lst"));
    const QString strips = dir.filePath(QStringLiteral("strips"));
    const ToolRun run = exportTool({"--jobs", "1", "--width", "260", "--exact", "--strips", strips,
                                    "--save-list", saved, "first.mpg", list, "last.txt"},
                                   dir.path());
    // Three of four give no picture: all written, and the status says so.
    ASSERT_EQ(run.exitCode, 3) << run.err.toStdString();

    // List files stand in their place, their items as they are; other names are made absolute,
    // with no extension filter.
    const QString here = realPath(dir) + u'/';
    EXPECT_EQ(readAll(saved), QFile::encodeName(here) + "first.mpg\r\n" + QFile::encodeName(video) +
                                  "\r\nmissing.avi\r\n" + QFile::encodeName(here) + "last.txt\r\n");
    EXPECT_EQ(run.err, QStringLiteral("1/4 first.mpg\nframewick-export: %1first.mpg: %2\n"
                                      "2/4 h264_longgop.mp4\n"
                                      "3/4 missing.avi\nframewick-export: missing.avi: %2\n"
                                      "4/4 last.txt\nframewick-export: %1last.txt: %2\n")
                           .arg(here, kMissing));

    EXPECT_EQ(QDir(strips).entryList(QDir::Files),
              (QStringList{"strip000.png", "strip001.png", "strip002.png", "strip003.png"}));
    const QImage strip(QDir(strips).filePath(QStringLiteral("strip001.png")));
    ASSERT_EQ(strip.size(), QSize(260, 20));
    EXPECT_FALSE(strip.hasAlphaChannel());
    // 320 x 240 at 20 pixels high: cells of 26, 10 of them, exact frames (k * 300) / 10.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(fwtest::readFrameCode(strip, QRect(k * 26, 0, 26, 20)), k * 30) << k;
    }
    const QImage black(QDir(strips).filePath(QStringLiteral("strip000.png")));
    EXPECT_EQ(black.size(), QSize(260, 20));
    EXPECT_EQ(black.pixel(100, 10) & 0xffffff, 0u);

    // Quiet: nothing on stderr; the full build's frames by default.
    const QString strips2 = dir.filePath(QStringLiteral("strips2"));
    const ToolRun quiet = exportTool({"--quiet", "--width", "260", "--strips", strips2, video});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
    const QImage full(QDir(strips2).filePath(QStringLiteral("strip000.png")));
    for (int k = 0; k < 10; ++k) {
        const int drawn = fwtest::readFrameCode(full, QRect(k * 26, 0, 26, 20));
        EXPECT_LE(drawn, k * 30 + 1) << k;
        EXPECT_GE(drawn, k * 30 + 1 - 6) << k;
    }
}

// Strips of several files at once are the very strips one at a time makes, and decoder threads
// change nothing either.
// A folder stands for the videos in it and in its sub-folders, in natural name order, written
// as the folder was; hidden ones are left out, and a folder that cannot be read is named on
// stderr and passed over.
TEST(ExportTool, FoldersStandForTheirVideos) {
    QTemporaryDir dir;
    for (const char* name : {"v/clip10.avi", "v/clip2.avi", "v/.h/x.avi", "v/sub/a.mkv",
                             "v/locked/z.avi", "v/notes.txt"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString locked = QStringLiteral("v/locked");
    const fwtest::UnreadableFolder unreadable(dir.filePath(locked));
    const ToolRun run = exportTool({"--save-list", "all.lst", "v"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString v = realPath(dir) + QStringLiteral("/v/");
    EXPECT_EQ(fw::readListFile(dir.filePath(QStringLiteral("all.lst"))),
              (QStringList{v + "clip2.avi", v + "clip10.avi", v + "sub/a.mkv"}));
    EXPECT_EQ(run.err.count(
                  QStringLiteral("Cannot read folder \"%1\"").arg(realPath(dir) + u'/' + locked)),
              1)
        << run.err.toStdString();
}

// Where threads run short (a user's limit, a busy machine), the threads that start build every
// strip: run as a user who may have only a few threads at once.
TEST(ExportTool, BuildsOnWhenThreadsCannotStart) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString video = fwtest::mediaPath("mjpeg.avi");
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.setChildProcessModifier([] {
        // Root may start any number of threads: the tool runs as nobody.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(99);
        }
        const rlimit few{3, 3};
        ::setrlimit(RLIMIT_NPROC, &few);
    });
    process.start(QStringLiteral(FW_EXPORT_TOOL),
                  {"--quiet", "--jobs", "8", "--threads", "1", "--strips", "s", video, video, video,
                   video, video, video, video, video});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList strips = QDir(dir.filePath(QStringLiteral("s"))).entryList(QDir::Files);
    ASSERT_EQ(strips.size(), 8);
    // Built, not black: the full build's first cell shows frame 1.
    const QImage last(dir.filePath(QStringLiteral("s/strip007.png")));
    EXPECT_EQ(fwtest::readFrameCode(last, QRect(0, 0, 46, 34)), 1);
}

TEST(ExportTool, ParallelJobsGiveTheSameBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList videos;
    for (const auto& video : fwtest::testVideos()) {
        videos << fwtest::mediaPath(video.name);
    }
    videos << dir.filePath(QStringLiteral("missing.avi"));
    QStringList outputs;
    const struct {
        const char* jobs;
        const char* threads;
    } runs[] = {{"1", "1"}, {"3", "1"}, {"1", "3"}};
    for (const auto& r : runs) {
        const QString out = dir.filePath(QStringLiteral("jobs%1_threads%2")
                                             .arg(QLatin1String(r.jobs), QLatin1String(r.threads)));
        const ToolRun run =
            exportTool(QStringList{"--quiet", "--jobs", r.jobs, "--threads", r.threads, "--strips",
                                   out, "--html", out + QStringLiteral("/cat.html")} +
                       videos);
        ASSERT_EQ(run.exitCode, 3) << run.err.toStdString(); // missing.avi

        outputs << out;
    }
    const QStringList files = QDir(outputs[0]).entryList(QDir::Files);
    ASSERT_EQ(files.size(), videos.size() + 1);
    for (qsizetype i = 1; i < outputs.size(); ++i) {
        SCOPED_TRACE(outputs[i].toStdString());
        EXPECT_EQ(QDir(outputs[i]).entryList(QDir::Files), files);
        for (const QString& file : files) {
            EXPECT_EQ(readAll(QDir(outputs[0]).filePath(file)),
                      readAll(QDir(outputs[i]).filePath(file)))
                << file.toStdString();
        }
        EXPECT_EQ(readAll(outputs[0] + QStringLiteral("/cat/img003.jpg")),
                  readAll(outputs[i] + QStringLiteral("/cat/img003.jpg")));
    }
}

// The catalogue from the command line: the page and images the program would write.
TEST(ExportTool, HtmlCatalogue) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = fwtest::mediaPath("mpeg1.mpg");
    QFile::copy(video, dir.filePath(QStringLiteral("clip #1.mpg")));
    const ToolRun run = exportTool({"--quiet", "--html", "site/cat.html", "--quality", "90",
                                    "--links", "clip #1.mpg", "missing.avi"},
                                   dir.path());
    ASSERT_EQ(run.exitCode, 3) << run.err.toStdString(); // missing.avi
    const QByteArray page = readAll(dir.filePath(QStringLiteral("site/cat.html")));
    EXPECT_TRUE(page.startsWith("<html>\r\n"));
    EXPECT_TRUE(page.contains("\t\t\t\t\t<a href=\"../clip%20%231.mpg\">\r\n"
                              "\t\t\t\t\t\tclip #1.mpg<br><img src=\"cat/img000.jpg\"><br><br>\r\n"
                              "\t\t\t\t\t</a>\r\n"));
    EXPECT_TRUE(page.contains("<a href=\"../missing.avi\">"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("site/cat"))).entryList(QDir::Files),
              (QStringList{"img000.jpg", "img001.jpg"}));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("site/cat/img000.jpg"))).size(), QSize(600, 46));

    // Files that give no picture: each still gets its black JPEG, a warning names it unless
    // --quiet, and the status says so.
    QFile garbage(dir.filePath(QStringLiteral("garbage.mp4")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    const ToolRun warned = exportTool({"--html", "w/cat.html", "garbage.mp4", "gone.avi",
                                       fwtest::mediaPath(fwtest::audioOnlyFile()), "clip #1.mpg"},
                                      dir.path());
    EXPECT_EQ(warned.exitCode, 3) << warned.err.toStdString();
    EXPECT_TRUE(warned.err.contains(QStringLiteral("framewick-export: ") + realPath(dir) +
                                    QStringLiteral("/garbage.mp4: no video found")))
        << warned.err.toStdString();
    EXPECT_TRUE(warned.err.contains(QStringLiteral("framewick-export: ") + realPath(dir) +
                                    QStringLiteral("/gone.avi: ") + kMissing));
    EXPECT_TRUE(warned.err.contains(fwtest::mediaPath(fwtest::audioOnlyFile()) +
                                    QStringLiteral(": no video found")));
    EXPECT_FALSE(warned.err.contains(u"clip #1.mpg:"));
    const QStringList jpegs = QDir(dir.filePath(QStringLiteral("w/cat"))).entryList(QDir::Files);
    EXPECT_EQ(jpegs.size(), 4);
    const QImage black(dir.filePath(QStringLiteral("w/cat/img000.jpg")));
    EXPECT_LT(qGray(black.pixel(300, 23)), 8);
    EXPECT_FALSE(exportTool({"--quiet", "--html", "q/cat.html", "garbage.mp4"}, dir.path())
                     .err.contains(u"garbage"));

    // A page that cannot be written: exit 1, naming it.
    const ToolRun blocked = exportTool({"--quiet", "--html", dir.path(), "missing.avi"});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_TRUE(blocked.err.contains(dir.path())) << blocked.err.toStdString();
}

// Every file under folder, hidden ones included, by its path below folder.
std::map<QString, QByteArray> filesUnder(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = readAll(path);
    }
    return files;
}

// A catalogue kept up to date: each update takes over the strips of the videos that did not
// change, builds the others, and writes byte for byte what a fresh export of the same list
// writes (page, images, strips and what is kept for the next update).
TEST(ExportTool, UpdatesBuildOnlyWhatChanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A catalogue and a strips folder, each alone and both at once.
    struct Outputs {
        const char* what;
        bool html;
        bool strips;
    };
    for (const Outputs& outputs :
         {Outputs{"--html and --strips", true, true}, Outputs{"--html alone", true, false},
          Outputs{"--strips alone", false, true}}) {
        SCOPED_TRACE(outputs.what);
        const QString kept = QStringLiteral("kept-%1%2").arg(outputs.html).arg(outputs.strips);
        const auto exportTo = [&](const QString& where, QStringList args, bool update) {
            if (outputs.html) {
                args << "--html" << where + QStringLiteral("/cat.html");
            }
            if (outputs.strips) {
                args << "--strips" << where + QStringLiteral("/s");
            }
            if (update) {
                args << "--update";
            }
            return exportTool(args, dir.path());
        };
        for (const auto& [from, to] : {std::pair{"mpeg1.mpg", "a.mpg"},
                                       {"mjpeg.avi", "b.avi"},
                                       {"vfr.mp4", "c.mp4"},
                                       {"gaps.avi", "d.avi"}}) {
            QFile::remove(dir.filePath(QLatin1String(to)));
            ASSERT_TRUE(QFile::copy(fwtest::mediaPath(from), dir.filePath(QLatin1String(to))));
        }
        ASSERT_EQ(exportTo(kept, {"--quiet", "a.mpg", "b.avi", "c.mp4"}, false).exitCode, 0);

        struct Step {
            const char* what;
            std::function<void()> change;
            QStringList args;
            QStringList unchanged; // the videos the update takes over
        };
        const Step steps[] = {
            {"nothing touched", [] {}, {"a.mpg", "b.avi", "c.mp4"}, {"a.mpg", "b.avi", "c.mp4"}},
            {"one file replaced",
             [&] {
                 QFile::remove(dir.filePath("b.avi"));
                 QFile::copy(fwtest::mediaPath("mpeg4_bframes.avi"), dir.filePath("b.avi"));
             },
             {"a.mpg", "b.avi", "c.mp4"},
             {"a.mpg", "c.mp4"}},
            {"entries removed, added and moved",
             [] {},
             {"c.mp4", "d.avi", "a.mpg", "missing.avi"},
             {"c.mp4", "a.mpg"}},
            {"another width", [] {}, {"--width", "400", "c.mp4", "d.avi", "a.mpg"}, {}},
            {"the same again",
             [] {},
             {"--width", "400", "c.mp4", "d.avi", "a.mpg"},
             {"c.mp4", "d.avi", "a.mpg"}},
            // The facts change no pixel: what the run before kept of each video says them.
            {"facts asked for",
             [] {},
             {"--width", "400", "--facts", "c.mp4", "d.avi", "a.mpg"},
             {"c.mp4", "d.avi", "a.mpg"}},
        };
        for (int i = 0; i < static_cast<int>(std::size(steps)); ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE(step.what);
            step.change();
            const ToolRun updated = exportTo(kept, step.args, true);
            // A video that is not there gives no picture: status 3, all written all the same.
            const int status = step.args.contains(QStringLiteral("missing.avi")) ? 3 : 0;
            ASSERT_EQ(updated.exitCode, status) << updated.err.toStdString();
            QStringList unchanged;
            for (const QString& line : updated.err.split(u'\n')) {
                if (line.endsWith(u" (unchanged)")) {
                    unchanged << line.section(u' ', 1, 1);
                }
            }
            unchanged.sort();
            QStringList expected = step.unchanged;
            expected.sort();
            EXPECT_EQ(unchanged, expected) << updated.err.toStdString();
            const QString fresh = QStringLiteral("fresh%1-%2").arg(i).arg(kept);
            ASSERT_EQ(exportTo(fresh, QStringList{"--quiet"} + step.args, false).exitCode, status);
            const auto keptFiles = filesUnder(dir.filePath(kept));
            EXPECT_EQ(keptFiles, filesUnder(dir.filePath(fresh)));
            EXPECT_EQ(keptFiles.count(QStringLiteral("cat/.framewick-kept")), outputs.html);
            EXPECT_EQ(keptFiles.count(QStringLiteral("s/.framewick-kept")), outputs.strips);
            // Only this list's images: none of a longer list before it.
            const auto images =
                std::count_if(keptFiles.begin(), keptFiles.end(), [](const auto& file) {
                    return file.first.endsWith(u".jpg") || file.first.endsWith(u".png");
                });
            EXPECT_EQ(images, step.args.filter(QStringLiteral(".")).size() *
                                  (int(outputs.html) + int(outputs.strips)));
        }

        // A catalogue without what an update needs (written before there were updates, or by hand)
        // is built afresh.
        QFile::remove(dir.filePath(kept + QStringLiteral("/cat/.framewick-kept")));
        QFile::remove(dir.filePath(kept + QStringLiteral("/s/.framewick-kept")));
        const ToolRun older = exportTo(kept, {"a.mpg"}, true);
        EXPECT_EQ(older.exitCode, 0);
        EXPECT_FALSE(older.err.contains(u"(unchanged)")) << older.err.toStdString();
    }
}

// --facts: what each video is, under its name in the page (escaped as the name is) and in
// facts.tsv beside the strips; the videos are made here, so their facts are known.
TEST(ExportTool, FactsOfEachVideo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QStringList encode; // ffmpeg's arguments after the input
        const char* size;   // WxH of a testsrc2 of 12 s at 30000/1001
        const char* line;   // what the page says, the file's size left out
    };
    const Case cases[] = {
        {"a <b> & c.mp4",
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
         "640x360",
         "0:00:12 · 640×360 · 29.97 fps · h264"},
        // Stored 480 wide with 4:3 pixels: shown 640 wide.
        {"wide.mkv",
         {"-c:v", "mpeg4", "-q:v", "5", "-aspect", "16:9"},
         "480x360",
         "0:00:12 · 640×360 · 29.97 fps · mpeg4"},
    };
    QStringList args{"--quiet", "--facts", "--html", "cat.html", "--strips", "s"};
    for (const Case& c : cases) {
        const fwtest::ProgramRun made = fwtest::runFfmpeg(
            QStringList{
                "-f", "lavfi", "-i",
                QStringLiteral("testsrc2=size=%1:rate=30000/1001:duration=12").arg(c.size)} +
            c.encode + QStringList{dir.filePath(QString::fromUtf8(c.name))});
        ASSERT_TRUE(made.ok()) << made.err.toStdString();
        args << QString::fromUtf8(c.name);
    }
    args << "gone.avi";
    const ToolRun run = exportTool(args, dir.path());
    // gone.avi gives no picture: status 3.
    ASSERT_EQ(run.exitCode, 3) << run.err.toStdString();
    const QByteArray page = readAll(dir.filePath("cat.html"));
    const QByteArray here = QFile::encodeName(realPath(dir)) + '/';
    QByteArray table = "strip\tpath\tduration\tpicture size\tframe rate\tcodec\tfile size\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString name = QString::fromUtf8(cases[i].name);
        const QString size = fw::fileSizeText(QFileInfo(dir.filePath(name)).size());
        const QString line = QString::fromUtf8(cases[i].line) + QStringLiteral(" · ") + size;
        QString escaped = name;
        escaped.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
        escaped.replace(u'>', QStringLiteral("&gt;"));
        const QByteArray entry = escaped.toUtf8() + "<br>" +
                                 line.toUtf8()
                                     .replace("\xC3\x97", "\x81\x7E") // the page is CP932
                                     .replace("\xC2\xB7", "&#183;") +
                                 "<br><img src=\"cat/img00" +
                                 QByteArray::number(static_cast<int>(i)) + ".jpg\">";
        EXPECT_TRUE(page.contains(entry)) << entry.toStdString() << "\n" << page.toStdString();
        // Names given on the command line are absolute.
        table += "strip00" + QByteArray::number(static_cast<int>(i)) + ".png\t" + here +
                 name.toUtf8() + '\t' + line.toUtf8().replace(" · ", "\t") + '\n';
    }
    // A video that is not there has no facts: its line is its name alone.
    EXPECT_TRUE(page.contains("gone.avi<br><img src=\"cat/img002.jpg\">"));
    table += "strip002.png\t" + here + "gone.avi\t\t\t\t\t\n";
    EXPECT_EQ(readAll(dir.filePath("s/facts.tsv")), table);

    // Without --facts, the page and folder as they always were.
    ASSERT_EQ(
        exportTool({"--quiet", "--html", "plain.html", "--strips", "p", "wide.mkv"}, dir.path())
            .exitCode,
        0);
    EXPECT_TRUE(
        readAll(dir.filePath("plain.html"))
            .contains("\t\t\t\t\t\twide.mkv<br><img src=\"plain/img000.jpg\"><br><br>\r\n"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("p/facts.tsv")));
}

// --timestamps writes each cell's time into its lower right corner and changes nothing else;
// --skip-dark moves a dark cell on to the first picture that is not dark, as far as half the
// cells' spacing. The clip: 60 s at 10 frames a second with its frame number drawn, black for
// its first three seconds and for one second from 20 s, where cell 3 of 9 falls.
TEST(ExportTool, CellTimesAndDarkCells) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fwtest::ProgramRun made = fwtest::runFfmpeg(
        {"-f", "lavfi", "-i",
         "color=black:size=320x240:rate=10:duration=60,format=yuv420p,"
         "geq=lum='if(bitand(N\\,pow(2\\,floor(10*X/W)))\\,235\\,16)':cb=128:cr=128,"
         "drawbox=enable='lt(t\\,3)+between(t\\,20\\,20.95)':color=black:t=fill",
         "-c:v", "mjpeg", "-q:v", "3", dir.filePath("dark.avi")});
    ASSERT_TRUE(made.ok()) << made.err.toStdString();
    const auto strip = [&](const QString& folder, QStringList options) {
        options << "--quiet"
                << "--exact"
                << "--strips" << folder << "dark.avi";
        EXPECT_EQ(exportTool(options, dir.path()).exitCode, 0);
        return QImage(dir.filePath(folder + QStringLiteral("/strip000.png")))
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = strip("plain", {});
    const QImage timed = strip("timed", {"--timestamps"});
    const QImage skipped = strip("skipped", {"--skip-dark"});
    ASSERT_EQ(plain.size(), QSize(600, 46));
    ASSERT_EQ(timed.size(), plain.size());
    constexpr int kCell = 61; // 320 x 240 shown 46 high
    const auto dark = [](const QImage& image, int k) {
        const QImage cell = image.copy(k * kCell, 0, kCell, 46);
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                if (qGray(cell.pixel(x, y)) > 40) {
                    return false;
                }
            }
        }
        return true;
    };
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        // Each cell's time: differences in its corner (the right 40 %, the bottom quarter) and
        // nowhere else.
        int changed = 0;
        for (int y = 0; y < 46; ++y) {
            for (int x = k * kCell; x < (k + 1) * kCell; ++x) {
                if (timed.pixel(x, y) != plain.pixel(x, y)) {
                    ++changed;
                    EXPECT_GE(x - k * kCell, kCell * 6 / 10) << x << "," << y;
                    EXPECT_GE(y, 46 * 3 / 4) << x << "," << y;
                }
            }
        }
        EXPECT_GT(changed, 20);
        // Cells 0 and 3 fall on black; each moves to the first picture after it that is not
        // (frames 30 and 210), the others stay where they were.
        const int frame = k * 600 / 9;
        EXPECT_EQ(dark(plain, k), k == 0 || k == 3);
        EXPECT_FALSE(dark(skipped, k));
        const int expected = k == 0 ? 30 : k == 3 ? 210 : frame;
        EXPECT_EQ(fwtest::readFrameCode(skipped, QRect(k * kCell, 0, kCell, 46)), expected);
    }
}

// Hostile or careless calls: a width whose strips cannot be made is refused before any work, a
// strip folder holds this run's strips alone, and a failed catalogue leaves no folder it made.
// A catalogue's strips go to their JPEG files as they are done: the memory of a catalogue does
// not grow with its list (kept, 300 strips at width 1920 would take 340 MB).
TEST(ExportTool, CatalogueMemoryStaysFlatAsTheListGrows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Under AddressSanitizer freed memory waits in a quarantine before it is used again: none
    // here, so the peak is the program's own.
    const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS",
            sanitizerOptions + (sanitizerOptions.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    long peak[2] = {};
    const int entries[2] = {30, 300};
    for (int run = 0; run < 2; ++run) {
        // Files that are gone: each gets its black strip at once, which is all this is about.
        QStringList args{"--quiet", "--width", "1920", "--html",
                         QStringLiteral("cat%1.html").arg(run)};
        for (int i = 0; i < entries[run]; ++i) {
            args << QStringLiteral("gone%1.avi").arg(i);
        }
        // Every file is gone: status 3, no picture.
        peak[run] = fwtest::peakKilobytesOf(QStringLiteral(FW_EXPORT_TOOL), args, dir.path(), 3);
        ASSERT_GT(peak[run], 0);
        EXPECT_EQ(
            QDir(dir.filePath(QStringLiteral("cat%1").arg(run))).entryList(QDir::Files).size(),
            entries[run]);
    }
    if (sanitizerOptions.isEmpty()) {
        qunsetenv("ASAN_OPTIONS");
    } else {
        qputenv("ASAN_OPTIONS", sanitizerOptions);
    }
    EXPECT_LT(peak[1] - peak[0], 40 * 1024) << peak[0] << " kB, then " << peak[1] << " kB";
}

TEST(ExportTool, LimitsAndLeftovers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = fwtest::mediaPath("mpeg1.mpg");

    const ToolRun wide = exportTool({"--width", "16385", "--strips", "s", video}, dir.path());
    EXPECT_EQ(wide.exitCode, 2);
    EXPECT_TRUE(wide.err.contains(u"16384")) << wide.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("s"))));

    // A second, shorter run into the same folder: the earlier run's extra strips go, other
    // files stay.
    ASSERT_EQ(exportTool({"--quiet", "--strips", "s", video, video, video}, dir.path()).exitCode,
              0);
    QFile other(dir.filePath(QStringLiteral("s/notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_EQ(exportTool({"--quiet", "--strips", "s", video}, dir.path()).exitCode, 0);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("s"))).entryList(QDir::Files),
              (QStringList{"notes.txt", "strip000.png"}));

    // A catalogue made again: when its page cannot be written (a folder stands in its way) the
    // images of the one before stay as they were; a shorter list that succeeds leaves its own
    // images alone beside the page.
    ASSERT_EQ(
        exportTool({"--quiet", "--html", "cat.html", video, video, video}, dir.path()).exitCode, 0);
    const QString images = dir.filePath(QStringLiteral("cat"));
    const QStringList three{"img000.jpg", "img001.jpg", "img002.jpg"};
    const QByteArray first = readAll(images + QStringLiteral("/img000.jpg"));
    ASSERT_TRUE(QFile::rename(dir.filePath("cat.html"), dir.filePath("kept.html")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("cat.html")));
    EXPECT_EQ(
        exportTool({"--quiet", "--width", "300", "--html", "cat.html", video}, dir.path()).exitCode,
        1);
    EXPECT_EQ(QDir(images).entryList(QDir::Files), three);
    EXPECT_EQ(readAll(images + QStringLiteral("/img000.jpg")), first);
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("cat.html")));
    ASSERT_EQ(exportTool({"--quiet", "--html", "cat.html", video}, dir.path()).exitCode, 0);
    EXPECT_EQ(QDir(images).entryList(QDir::Files), QStringList{"img000.jpg"});

    // The page cannot be written (its name is the image folder's): no folder is left behind.
    const ToolRun failed = exportTool({"--quiet", "--html", "made/bare", video}, dir.path());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("made"))));
}

// A file name that is not UTF-8 (old archives have them): given on the command line as its
// bytes, it opens, goes into the list file as its own bytes and into the page's link encoded.
TEST(ExportTool, NamesThatAreNotUtf8) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray name("\xFF\xFE clip.avi");
    const QByteArray source = QFile::encodeName(fwtest::mediaPath("mjpeg.avi"));
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"),
                                {QString::fromLocal8Bit(source),
                                 QString::fromLocal8Bit(folder) + QStringLiteral("/x")}),
              0);
    ASSERT_EQ(::rename((folder + "/x").constData(), (folder + '/' + name).constData()), 0);

    // bash passes the bytes as they are; QProcess would pass UTF-8.
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(
        QStringLiteral("bash"),
        {"-c", QStringLiteral("exec \"%1\" --width 260 --exact --strips s --save-list out.lst "
                              "--html cat.html --links \"$(printf '\\377\\376 clip.avi')\"")
                   .arg(QStringLiteral(FW_EXPORT_TOOL))});
    ASSERT_TRUE(shell.waitForFinished(60000));
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    EXPECT_EQ(shell.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains(kMissing) || err.contains(u"no video")) << err.toStdString();
    // The list holds the name's bytes, after its folder's.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("out.lst"))),
              QFile::encodeName(realPath(dir)) + '/' + name + "\r\n");
    EXPECT_EQ(fw::nameToBytes(fw::readListFile(dir.filePath(QStringLiteral("out.lst"))).value(0)),
              QFile::encodeName(realPath(dir)) + '/' + name);
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("cat.html")))
                    .contains("<a href=\"%FF%FE%20clip.avi\">"));
    // The strip shows the file's frames.
    const QImage strip(dir.filePath(QStringLiteral("s/strip000.png")));
    ASSERT_FALSE(strip.isNull());
    EXPECT_EQ(fwtest::readFrameCode(strip, QRect(0, 0, 26, 20)), 0);
    EXPECT_GT(fwtest::readFrameCode(strip, QRect(26 * 8, 0, 26, 20)), 0);
}

// Names the tool writes keep their bytes too (the list, the page, its image folder, the strips'
// folder), and a current folder whose name is no UTF-8 is where relative names are found and
// written.
TEST(ExportTool, OutputNamesAndCurrentFolderKeepTheirBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray top = QFile::encodeName(dir.path());
    const QByteArray here = top + "/here\xFF";
    ASSERT_EQ(::mkdir(here.constData(), 0755), 0);
    QFile::copy(fwtest::mediaPath("mjpeg.avi"), dir.filePath(QStringLiteral("v.avi")));
    ASSERT_EQ(::rename((top + "/v.avi").constData(), (here + "/v.avi").constData()), 0);

    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("bash"),
                {"-c", QStringLiteral("cd \"$(printf 'here\\377')\" && exec \"%1\" --quiet "
                                      "--width 260 --strips \"$(printf 's\\375')\" --save-list "
                                      "\"$(printf 'out\\377.lst')\" --html \"$(printf "
                                      "'page\\376.html')\" v.avi")
                           .arg(QStringLiteral(FW_EXPORT_TOOL))});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    const auto exists = [&](const QByteArray& name) {
        return ::access((here + '/' + name).constData(), F_OK) == 0;
    };
    for (const QByteArray& name :
         {QByteArray("out\xFF.lst"), QByteArray("page\xFE.html"), QByteArray("page\xFE/img000.jpg"),
          QByteArray("s\xFD/strip000.png")}) {
        EXPECT_TRUE(exists(name)) << name.toPercentEncoding().toStdString();
    }
    // Nothing went beside the current folder, and the page finds its image.
    QByteArrayList beside;
    if (DIR* folder = ::opendir(top.constData())) {
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.') {
                beside.append(entry->d_name);
            }
        }
        ::closedir(folder);
    }
    EXPECT_EQ(beside, QByteArrayList{"here\xFF"});
    QFile pageFile;
    const int fd = ::open((here + "/page\xFE.html").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pageFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_TRUE(pageFile.readAll().contains("src=\"page%FE/img000.jpg\""));
    // The strip is the video's: read with the relative name in the current folder.
    QFile stripFile;
    const int stripFd = ::open((here + "/s\xFD/strip000.png").constData(), O_RDONLY);
    ASSERT_GE(stripFd, 0);
    ASSERT_TRUE(stripFile.open(stripFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QImage strip = QImage::fromData(stripFile.readAll());
    EXPECT_GT(fwtest::readFrameCode(strip, QRect(26 * 8, 0, 26, 20)), 0);
    // Qt's clean-up cannot name these.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()});
}

// Names given relative to the current folder go into a list absolute, as the window's dialogs
// give them: the list opens from any folder.
TEST(ExportTool, ListsMadeInOneFolderOpenFromAnother) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Videos/clips")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::copy(fwtest::mediaPath("mjpeg.avi"), dir.filePath("Videos/clips/a.avi")));
    ASSERT_TRUE(QFile::copy(fwtest::mediaPath("mpeg1.mpg"), dir.filePath("Videos/clips/b.mpg")));
    const ToolRun saved =
        exportTool({"--quiet", "--save-list", "../elsewhere/list.lst", "clips/a.avi", "./clips"},
                   dir.filePath(QStringLiteral("Videos")));
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    const QString clips = realPath(dir) + QStringLiteral("/Videos/clips/");
    EXPECT_EQ(fw::readListFile(dir.filePath(QStringLiteral("elsewhere/list.lst"))),
              (QStringList{clips + "a.avi", clips + "a.avi", clips + "b.mpg"}));

    const ToolRun opened = exportTool({"--width", "260", "--strips", "s", "list.lst"},
                                      dir.filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    // Each strip shows its file's frames, far into the file.
    for (const char* name : {"strip000.png", "strip002.png"}) {
        const QImage strip(dir.filePath(QStringLiteral("elsewhere/s/")) + QLatin1String(name));
        EXPECT_GT(fwtest::readFrameCode(strip, QRect(26 * 8, 0, 26, 20)), 0) << name;
    }
}

// A list read, a video added, the list saved: the names read keep every byte, whichever
// encoding the list came in.
TEST(ExportTool, ASavedListKeepsTheBytesOfItsNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray lists[] = {
        QByteArray("/v/Voyage \xC3\xA0 Paris.mp4\r\n/v/1920\xC3\x97"
                   "1080.mp4\r\n/v/Live \xC2\xA9"
                   "1985.mp4\r\n"),
        QByteArray("/v/\x89\x66\x89\xE6.mp4\r\n/v/\xE0\xA0\x83\x41.mp4\r\n"),
    };
    for (const QByteArray& list : lists) {
        QFile in(dir.filePath(QStringLiteral("in.lst")));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write(list);
        in.close();
        // The UTF-8 list takes a name without a CP932 form too.
        const QString added = list.startsWith("/v/Voyage") ? QStringLiteral("/v/Crème.mp4")
                                                           : QStringLiteral("/v/新作.mp4");
        const ToolRun run = exportTool({"--save-list", "out.lst", "in.lst", added}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QByteArray saved = readAll(dir.filePath(QStringLiteral("out.lst")));
        EXPECT_TRUE(saved.startsWith(list)) << saved.toHex(' ').toStdString();
        EXPECT_EQ(fw::readListFile(dir.filePath(QStringLiteral("out.lst"))).constLast(), added);
    }
}

// A list is saved into a regular file or not at all: onto a FIFO without a reader the tool says
// so at once and the FIFO stays.
TEST(ExportTool, SavingAListOntoAFifoIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.lst"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess process;
    process.start(QStringLiteral(FW_EXPORT_TOOL), {"--save-list", fifo, "/v/a.avi"});
    if (!process.waitForFinished(10000)) {
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        process.waitForFinished(5000);
        ::close(reader);
        FAIL() << "the tool waits for a reader";
    }
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains(u'"' + fifo + u'"')) << err.toStdString();
    EXPECT_TRUE(err.contains(u"not a regular file")) << err.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The exit status tells a script what failed: 3 when some inputs gave no picture (every other
// strip built all the same), 1 when a file could not be written; --help says which is which.
TEST(ExportTool, ExitStatusSaysWhetherEveryInputGaveItsPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = fwtest::mediaPath("mjpeg.avi");
    const struct {
        QStringList args;
        int status;
    } cases[] = {
        {{"--strips", "all", video, video}, 0},
        {{"--strips", "some", "gone.avi", video, "gone.avi"}, 3},
        {{"--html", "page.html", "gone.avi", video}, 3},
        {{"--quiet", "--strips", "quiet", "gone.avi"}, 3},
    };
    for (const auto& c : cases) {
        const ToolRun run = exportTool(QStringList{"--width", "260"} + c.args, dir.path());
        EXPECT_EQ(run.exitCode, c.status)
            << c.args.join(u' ').toStdString() << run.err.toStdString();
    }
    // The file that gave a picture has it.
    const QImage built(dir.filePath(QStringLiteral("some/strip001.png")));
    EXPECT_EQ(fwtest::readFrameCode(built, QRect(0, 0, 26, 20)), 1);

    QProcess help;
    help.start(QStringLiteral(FW_EXPORT_TOOL), {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(text.contains(u"Exit status: 0 all written") &&
                text.contains(u"3 all written, but some inputs gave no picture"))
        << text.toStdString();
}

// When the page's image folder cannot be made (a file stands in its place), the message names
// the folder and the system's reason, not the first image.
TEST(ExportTool, AnImageFolderThatCannotBeMadeIsNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("cat")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ToolRun run =
        exportTool({"--html", "cat.html", fwtest::mediaPath("mjpeg.avi")}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("Cannot create folder \"%1/cat/\". %2")
                             .arg(realPath(dir), QString::fromLocal8Bit(std::strerror(ENOTDIR)))))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(u"img000.jpg")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("cat.html"))));
}

// Names reach the terminal with their control characters escaped: a name cannot retitle or
// clear it, nor break the one progress line.
TEST(ExportTool, NamesReachTheTerminalEscaped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString evil = QStringLiteral("evil\x1b]0;pwned\a\x1b[2J.avi");
    ASSERT_TRUE(QFile::copy(fwtest::mediaPath("mjpeg.avi"), dir.filePath(evil)));
    const QString broken = QStringLiteral("two\nlines.avi");
    const QString shownEvil = QStringLiteral("evil\\x1b]0;pwned\\x07\\x1b[2J.avi");

    const ToolRun piped = exportTool({"--width", "260", "--strips", "s", evil, broken}, dir.path());
    EXPECT_EQ(piped.exitCode, 3) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains(u'\x1b') || piped.err.contains(u'\a'))
        << piped.err.toStdString();
    EXPECT_TRUE(piped.err.contains(QStringLiteral("1/2 ") + shownEvil + u'\n'))
        << piped.err.toStdString();
    EXPECT_TRUE(
        piped.err.contains(realPath(dir) + QStringLiteral("/two\\x0alines.avi: ") + kMissing))
        << piped.err.toStdString();
    EXPECT_EQ(piped.err.count(u'\n'), 3) << piped.err.toStdString();

    QProcess terminal;
    terminal.setWorkingDirectory(dir.path());
    terminal.start(QStringLiteral("script"),
                   {"-qec",
                    QStringLiteral("'%1' --jobs 1 --width 260 --strips t '%2' '%3'")
                        .arg(QStringLiteral(FW_EXPORT_TOOL), evil, broken),
                    "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(60000));
    QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(shownEvil)) << shown.toStdString();
    // The tool's own redraw is the one control sequence left.
    shown.remove(QStringLiteral("\r\x1b[K"));
    EXPECT_FALSE(shown.contains(u'\x1b') || shown.contains(u'\a')) << shown.toStdString();
}

// Output paths with ".." in them are cleaned first: a folder that is not there yet may be stepped
// out of again, and a folder that is there already is no error.
TEST(ExportTool, OutputPathsAreCleanedAndExistingFoldersAreNoError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("there")));
    const QString video = fwtest::mediaPath("mjpeg.avi");
    const struct {
        QStringList args;
        const char* written;
    } cases[] = {
        {{"--strips", "new/sub/../out"}, "new/out/strip000.png"},
        {{"--html", "new2/../page.html"}, "page/img000.jpg"},
        {{"--html", "new3/../sub/./page.html"}, "sub/page.html"},
        {{"--save-list", "new4/../list.lst"}, "list.lst"},
        {{"--strips", "there"}, "there/strip000.png"},
        {{"--strips", "there/../there/./"}, "there/strip000.png"},
        {{"--strips", "."}, "strip000.png"},
    };
    for (const auto& c : cases) {
        const ToolRun run = exportTool(
            QStringList{"--quiet", "--width", "260"} + c.args + QStringList{video}, dir.path());
        EXPECT_EQ(run.exitCode, 0)
            << c.args.join(u' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.written)))) << c.written;
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("page.html"))));
    for (const char* notMade : {"new/sub", "new2", "new3", "new4"}) {
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QString::fromLatin1(notMade)))) << notMade;
    }
}

} // namespace
