#include "fakedevice.h"
#include "framecode.h"
#include "framegrabber.h"
#include "stripbuilder.h"
#include "testmedia.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

using fw::StripMode;

TEST(StripGeometry, CellsAndItemHeight) {
    EXPECT_EQ(fw::stripItemHeight(600), 46);
    EXPECT_EQ(fw::stripItemHeight(12), 0);
    EXPECT_EQ(fw::stripItemHeight(1280), 98);

    struct Case {
        int W, H, w, h;
        std::optional<std::pair<qint64, qint64>> cells; // cell width, N
    };
    const Case cases[] = {
        {600, 46, 320, 240, {{61, 9}}},
        {600, 46, 100, 100, {{46, 13}}},
        {600, 46, 1024, 576, {{81, 7}}},
        {600, 46, 320, 0, {}},             // h = 0
        {600, 46, 0, 240, {}},             // cell width 0
        {600, 46, 1, 240, {}},             // cell width 46 / 240 = 0
        {600, 46, 6100, 100, {{2806, 0}}}, // wider than the strip: no cell
        {600, 46, -320, 240, {{-61, -9}}},
        // Products that overflow 32 bits stay exact.
        {INT_MAX, INT_MAX, INT_MAX, 1, {{qint64(INT_MAX) * INT_MAX, 0}}},
        {INT_MAX, 100000, 100000, 50000, {{200000, INT_MAX / 200000}}},
    };
    for (const Case& c : cases) {
        const auto cells = fw::stripCells(c.W, c.H, c.w, c.h);
        ASSERT_EQ(cells.has_value(), c.cells.has_value()) << c.w << "x" << c.h;
        if (cells) {
            EXPECT_EQ(cells->cellWidth, c.cells->first) << c.w << "x" << c.h;
            EXPECT_EQ(cells->count, c.cells->second) << c.w << "x" << c.h;
        }
    }
}

TEST(StripGeometry, CellFrames) {
    std::vector<qint64> full;
    std::vector<qint64> append;
    for (int k = 0; k < 9; ++k) {
        full.push_back(fw::cellFrame(k, 1000, 9, StripMode::Full));
        append.push_back(fw::cellFrame(k, 1000, 9, StripMode::Append));
    }
    EXPECT_EQ(full, (std::vector<qint64>{1, 112, 223, 334, 445, 556, 667, 778, 889}));
    EXPECT_EQ(append, (std::vector<qint64>{0, 111, 222, 333, 444, 555, 666, 777, 888}));
    // k x L beyond 32 bits.
    EXPECT_EQ(fw::cellFrame(INT_MAX - 1, INT_MAX, INT_MAX, StripMode::Append), INT_MAX - 1);
    // Division truncates toward zero for a negative length.
    EXPECT_EQ(fw::cellFrame(1, -10, 3, StripMode::Append), -3);
}

TEST(StripGeometry, Replies) {
    struct WhereCase {
        const char* reply;
        int left, top, width, height;
    };
    const WhereCase where[] = {
        {"0 0 320 240", 0, 0, 320, 240},
        {"", 100, 100, 100, 100},
        {"0 0 320", 0, 0, 320, 100},
        {"0 0 x 240", 0, 0, 100, 100},
        {"  -5 +3 7 8 junk", -5, 3, 7, 8},
        {"1 2 3 4 5", 1, 2, 3, 4},
        {"0 0 99999999999 240", 0, 0, 100, 100},
        {"0 0 64x 48", 0, 0, 64, 100},
    };
    for (const WhereCase& c : where) {
        const fw::SourceRect r = fw::parseSourceRect(QString::fromLatin1(c.reply));
        EXPECT_EQ(r.left, c.left) << c.reply;
        EXPECT_EQ(r.top, c.top) << c.reply;
        EXPECT_EQ(r.width, c.width) << c.reply;
        EXPECT_EQ(r.height, c.height) << c.reply;
    }
    const std::pair<const char*, std::optional<int>> lengths[] = {
        {"1000", 1000}, {"0", 0},    {"-5", -5},         {"", {}},
        {" 1000", {}},  {"10a", {}}, {"2147483648", {}},
    };
    for (const auto& [reply, length] : lengths) {
        EXPECT_EQ(fw::parseLength(QString::fromLatin1(reply)), length) << reply;
    }
}

// Records what a build reports and keeps its strips.
class RecordingSink : public fw::StripSink {
public:
    void setCaption(const QString& caption) override { captions.append(caption); }
    void setLabel(const QString& text) override { labels.append(text); }
    void setProgress(int percent) override { progress.push_back(percent); }
    bool cancelRequested() override { return cancelWhen && cancelWhen(*this); }
    void pumpMessages() override { ++pumps; }
    int imageCount() const override { return static_cast<int>(images.size()); }
    void addImage(const QImage& strip) override { images.push_back(strip); }
    void noPicture(const QString& path, const QString& why) override {
        noPictures.append(why + u' ' + path);
    }
    void addBlankImages(const QImage& strip, int count) override {
        blankRuns.push_back(count);
        fw::StripSink::addBlankImages(strip, count);
    }

    QStringList captions;
    QStringList noPictures;
    std::vector<int> blankRuns; // the black strips after a cancel, handed over at once
    QStringList labels;
    std::vector<int> progress;
    int pumps = 0;
    std::vector<QImage> images;
    std::function<bool(const RecordingSink&)> cancelWhen;
};

bool isBlack(const QImage& image, QRect area = QRect()) {
    if (area.isNull()) {
        area = image.rect();
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) != 0) {
                return false;
            }
        }
    }
    return true;
}

class StripBuildTest : public ::testing::Test {
protected:
    StripBuildTest()
        : layer(devices.factory()) {
        layer.setTrace(
            [this](const QString& command, const fw::MciResult&) { sent.append(command); });
        run.width = 600;
        run.height = 46;
    }

    // A file that exists, answered by the fake as video.
    QString video(const char* name, fwtest::FakeVideo script = {}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        devices.add(path, std::move(script));
        return path;
    }

    void build(StripMode mode, const QStringList& items, int first = 0) {
        run.mode = mode;
        fw::buildStrips(layer, run, items, first, sink);
    }

    QStringList cellCommands(const QList<int>& frames) const {
        QStringList commands;
        for (int frame : frames) {
            commands << QStringLiteral("seek video to %1").arg(frame);
            commands << QStringLiteral("update video hdc");
        }
        return commands;
    }

    // Sent commands with the surface number cut off, which differs from run to run.
    QStringList sentWithoutHandles() const {
        QStringList commands;
        for (const QString& command : sent) {
            commands << (command.startsWith(u"update video hdc ")
                             ? QStringLiteral("update video hdc")
                             : command);
        }
        return commands;
    }

    QTemporaryDir dir;
    fwtest::FakeDevices devices;
    fw::MciLayer layer;
    fw::StripRun run;
    RecordingSink sink;
    QStringList sent;
};

// CW = 600 and a 320 x 240 video of 1000 frames: 9 cells of 61 pixels, 51 black on the right.
TEST_F(StripBuildTest, FullBuildOfTheExample) {
    const QString path = video("clip.avi");
    build(StripMode::Full, {path});

    const QString open = QStringLiteral("open \"%1\" alias video").arg(path);
    // The frame comes at the cell's size: 46 high, 320 x 240 shown 61 wide.
    QStringList expected{open,
                         "seek video exactly off",
                         "set video time format frames",
                         "where video source",
                         "status video length",
                         "put video destination at 0 0 61 46"};
    expected << cellCommands({1, 112, 223, 334, 445, 556, 667, 778, 889}) << "close video";
    EXPECT_EQ(sentWithoutHandles(), expected);

    EXPECT_EQ(sink.progress, (std::vector<int>{0, 11, 22, 33, 44, 55, 66, 77, 88}));
    EXPECT_EQ(sink.pumps, 9);
    EXPECT_EQ(sink.labels, QStringList{"clip.avi"});
    EXPECT_EQ(sink.captions, QStringList{QStringLiteral("画面更新中 1/1")});
    ASSERT_EQ(sink.images.size(), 1u);
    const QImage& strip = sink.images[0];
    EXPECT_EQ(strip.size(), QSize(600, 46));
    const int frames[] = {1, 112, 223, 334, 445, 556, 667, 778, 889};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(fwtest::readFrameCode(strip, QRect(k * 61, 0, 61, 46)), frames[k]) << k;
    }
    EXPECT_TRUE(isBlack(strip, QRect(549, 0, 51, 46)));
}

TEST_F(StripBuildTest, AppendSeeksExactlyFromFrameZero) {
    const QString path = video("clip.avi");
    build(StripMode::Append, {path});
    QStringList expected{QStringLiteral("open \"%1\" alias video").arg(path),
                         "set video time format frames",
                         "where video source",
                         "status video length",
                         "put video destination at 0 0 61 46",
                         "plan video frames 0 111 222 333 444 555 666 777 888"};
    expected << cellCommands({0, 111, 222, 333, 444, 555, 666, 777, 888}) << "close video";
    EXPECT_EQ(sentWithoutHandles(), expected);
}

// Items the device cannot read get black strips, and missing files send nothing at all.
TEST_F(StripBuildTest, FailuresGiveBlackStrips) {
    QDir(dir.path()).mkdir(QStringLiteral("folder.avi"));
    fwtest::FakeVideo refused;
    refused.opens = false;
    fwtest::FakeVideo noLength;
    noLength.lengthReply = QStringLiteral("unknown");
    fwtest::FakeVideo flat;
    flat.whereReply = QStringLiteral("0 0 320 0");
    fwtest::FakeVideo wide;
    wide.width = 6100;
    wide.height = 100;

    const QStringList items{dir.filePath(QStringLiteral("missing.avi")),
                            dir.filePath(QStringLiteral("folder.avi")),
                            video("refused.avi", refused),
                            video("nolength.avi", noLength),
                            video("flat.avi", flat),
                            video("wide.avi", wide)};
    build(StripMode::Full, items);

    ASSERT_EQ(sink.images.size(), 6u);
    for (const QImage& strip : sink.images) {
        EXPECT_TRUE(isBlack(strip));
    }
    // Nothing for the missing file and the folder; every opened item is closed.
    EXPECT_FALSE(sent.first().contains(u"missing.avi"));
    EXPECT_TRUE(sent.first().contains(u"refused.avi"));
    EXPECT_EQ(sent.filter(QStringLiteral("close video")).size(), 4);
    EXPECT_TRUE(sent.filter(QStringLiteral("seek video to")).isEmpty());
    EXPECT_EQ(sink.labels.size(), 6);
    // The items without a picture are told, each with why: the system's reason where it has one.
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    EXPECT_EQ(sink.noPictures,
              (QStringList{reason(ENOENT) + u' ' + items[0], reason(EISDIR) + u' ' + items[1],
                           "no video found " + items[2]}));
}

// A size the device cannot tell: 100 x 100, so 13 square cells of 46 and 2 pixels of margin.
TEST_F(StripBuildTest, UnknownPictureSizeMakesSquareCells) {
    fwtest::FakeVideo script;
    script.whereReply = QStringLiteral("garbage");
    build(StripMode::Append, {video("clip.avi", script)});
    EXPECT_EQ(sent.filter(QStringLiteral("seek video to")).size(), 13);
    const QImage& strip = sink.images.at(0);
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(fwtest::readFrameCode(strip, QRect(k * 46, 0, 46, 46)), k * 1000 / 13) << k;
    }
    EXPECT_TRUE(isBlack(strip, QRect(598, 0, 2, 46)));
}

TEST_F(StripBuildTest, CancelDuringTheThirdOfTenVideos) {
    QStringList items;
    for (int i = 0; i < 10; ++i) {
        items << video(qPrintable(QStringLiteral("v%1.avi").arg(i)));
    }
    // Pressed while the third video's fourth cell is being grabbed.
    sink.cancelWhen = [](const RecordingSink& s) {
        return s.captions.size() == 3 && s.progress.size() >= 9 + 9 + 4;
    };
    build(StripMode::Full, items);

    ASSERT_EQ(sink.images.size(), 10u);
    EXPECT_EQ(sink.captions.size(), 3);
    EXPECT_EQ(fwtest::readFrameCode(sink.images[1], QRect(8 * 61, 0, 61, 46)), 889);
    EXPECT_EQ(fwtest::readFrameCode(sink.images[2], QRect(3 * 61, 0, 61, 46)), 334);
    EXPECT_TRUE(isBlack(sink.images[2], QRect(4 * 61, 0, 600 - 4 * 61, 46)));
    for (int i = 3; i < 10; ++i) {
        EXPECT_TRUE(isBlack(sink.images[i])) << i;
    }
    // The seven black strips after the cancel go to the sink in one piece, so a window can share
    // one copy among them: nothing is made per item.
    EXPECT_EQ(sink.blankRuns, std::vector<int>{7});
    EXPECT_EQ(sent.filter(QStringLiteral("open")).size(), 3);
    EXPECT_EQ(sent.last(), QStringLiteral("close video"));

    // The same in an append: three strips, the rest of the items without one.
    StripBuildTest::sink = RecordingSink();
    sink.cancelWhen = [](const RecordingSink& s) {
        return s.captions.size() == 3 && s.progress.size() >= 9 + 9 + 4;
    };
    build(StripMode::Append, items);
    EXPECT_EQ(sink.images.size(), 3u);
}

TEST_F(StripBuildTest, CancelBeforeTheFirstItem) {
    const QStringList items{video("a.avi"), video("b.avi")};
    sink.cancelWhen = [](const RecordingSink&) { return true; };
    build(StripMode::Full, items);
    EXPECT_EQ(sink.images.size(), 2u);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(isBlack(sink.images[0]) && isBlack(sink.images[1]));

    sink = RecordingSink();
    sink.cancelWhen = [](const RecordingSink&) { return true; };
    build(StripMode::Append, items);
    EXPECT_TRUE(sink.images.empty());
}

// Several items at once give the sink what one at a time gives it: the same strips in the
// items' order, and captions that only ever move on to the earliest item still being built,
// however the items' build times differ (the first item here takes longest).
TEST_F(StripBuildTest, ItemsBuiltAtOnceComeOutAsOneAtATime) {
    QStringList items;
    for (int i = 0; i < 6; ++i) {
        fwtest::FakeVideo script;
        script.lengthReply = QString::number(1000 + 100 * i); // every strip its own frames
        script.drawMs = i == 0 ? 20 : (i % 2) * 3;
        items << video(qPrintable(QStringLiteral("v%1.avi").arg(i)), script);
    }
    for (const StripMode mode : {StripMode::Full, StripMode::Append}) {
        run.mode = mode;
        RecordingSink alone;
        fw::buildStrips(layer, run, items, 0, alone);
        for (const int jobs : {2, 3, 8}) {
            SCOPED_TRACE(testing::Message() << "jobs " << jobs << " mode " << int(mode));
            RecordingSink atOnce;
            fw::buildStripsAtOnce(layer, run, items, 0, atOnce, jobs);
            ASSERT_EQ(atOnce.images.size(), alone.images.size());
            for (size_t i = 0; i < alone.images.size(); ++i) {
                EXPECT_EQ(atOnce.images[i], alone.images[i]) << "item " << i;
            }
            ASSERT_FALSE(atOnce.captions.isEmpty());
            EXPECT_EQ(atOnce.captions.front(), alone.captions.front());
            int shown = -1;
            for (const QString& caption : atOnce.captions) {
                const int item = caption.section(u' ', -1).section(u'/', 0, 0).toInt();
                EXPECT_GT(item, shown) << caption.toStdString();
                shown = item;
            }
            EXPECT_EQ(atOnce.labels.size(), atOnce.captions.size());
            EXPECT_EQ(atOnce.pumps, 0);
        }
    }
}

// A cancel starts no further item: what was opened is the first items of the list, each keeps
// its strip as far as it was drawn, and a full build makes the rest black in one piece.
TEST_F(StripBuildTest, CancelWhileItemsAreBuiltAtOnce) {
    QStringList items;
    for (int i = 0; i < 8; ++i) {
        fwtest::FakeVideo script;
        script.drawMs = i == 0 ? 20 : 2;
        items << video(qPrintable(QStringLiteral("v%1.avi").arg(i)), script);
    }
    // Pressed while the first item's fifth cell is being grabbed.
    sink.cancelWhen = [](const RecordingSink& s) { return s.progress.size() >= 5; };
    run.mode = StripMode::Full;
    fw::buildStripsAtOnce(layer, run, items, 0, sink, 2);

    ASSERT_EQ(sink.images.size(), items.size());
    QStringList opened;
    for (const QString& command : sent.filter(QStringLiteral("open "))) {
        opened << command.section(u'"', 1, 1);
    }
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_LT(opened.size(), items.size());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, items.mid(0, opened.size()));
    // The first item drew cells up to the cancel, then stopped.
    EXPECT_EQ(fwtest::readFrameCode(sink.images[0], QRect(0, 0, 61, 46)), 1);
    EXPECT_TRUE(isBlack(sink.images[0], QRect(6 * 61, 0, 600 - 6 * 61, 46)));
    for (qsizetype i = opened.size(); i < items.size(); ++i) {
        EXPECT_TRUE(isBlack(sink.images[i])) << i;
    }
    EXPECT_EQ(sink.blankRuns, std::vector<int>{static_cast<int>(items.size() - opened.size())});
}

// A sink that takes its time over a strip (the window compresses each) holds up no other item:
// the next item's progress reaches the sink while it does.
TEST_F(StripBuildTest, SlowStripHandOverHoldsUpNoOtherItem) {
    using Clock = std::chrono::steady_clock;
    class SlowSink : public RecordingSink {
    public:
        void setProgress(int percent) override {
            RecordingSink::setProgress(percent);
            progressTimes.push_back(Clock::now());
        }
        void addImage(const QImage& strip) override {
            if (images.empty()) {
                firstStart = Clock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                firstEnd = Clock::now();
            }
            RecordingSink::addImage(strip);
        }
        std::vector<Clock::time_point> progressTimes;
        Clock::time_point firstStart;
        Clock::time_point firstEnd;
    };
    fwtest::FakeVideo fast;
    fast.drawMs = 1;
    fwtest::FakeVideo slow;
    slow.drawMs = 60;
    const QStringList items{video("fast.avi", fast), video("slow.avi", slow)};
    SlowSink slowSink;
    run.mode = StripMode::Full;
    fw::buildStripsAtOnce(layer, run, items, 0, slowSink, 2);
    ASSERT_EQ(slowSink.images.size(), 2u);
    const auto during = std::count_if(
        slowSink.progressTimes.begin(), slowSink.progressTimes.end(),
        [&](Clock::time_point t) { return t > slowSink.firstStart && t < slowSink.firstEnd; });
    EXPECT_GE(during, 2);
}

TEST_F(StripBuildTest, AppendStartsAtTheFirstItemWithoutStrip) {
    const QStringList items{video("a.avi"), video("b.avi"), video("c.avi")};
    sink.images.resize(2);
    build(StripMode::Append, items, 2);
    EXPECT_EQ(sink.labels, QStringList{"c.avi"});
    EXPECT_EQ(sink.captions, QStringList{QStringLiteral("画面更新中 3/3")});
    EXPECT_EQ(sink.images.size(), 3u);
}

TEST_F(StripBuildTest, SameVideoTwiceGivesEqualStrips) {
    const QString path = video("a.avi");
    build(StripMode::Full, {path, path});
    ASSERT_EQ(sink.images.size(), 2u);
    EXPECT_EQ(sink.images[0], sink.images[1]);
    EXPECT_EQ(sent.filter(QStringLiteral("open")).size(), 2);
}

// The real device: every cell shows the frame the build chose for it.
TEST(StripBuildOnVideo, CellsShowTheirFrames) {
    for (const fwtest::TestVideo& video : fwtest::testVideos()) {
        SCOPED_TRACE(video.name);
        for (StripMode mode : {StripMode::Append, StripMode::Full}) {
            fw::MciLayer layer(&fw::openFrameGrabber);
            RecordingSink sink;
            fw::StripRun run;
            run.mode = mode;
            run.width = 600;
            run.height = 46;
            fw::buildStrips(layer, run, {fwtest::mediaPath(video.name)}, 0, sink);
            ASSERT_EQ(sink.images.size(), 1u);
            const auto cells = fw::stripCells(600, 46, video.displayWidth, video.displayHeight);
            ASSERT_TRUE(cells);
            const QImage& strip = sink.images[0];
            for (int k = 0; k < cells->count; ++k) {
                const QRect cell(k * cells->cellWidth, 0, cells->cellWidth, 46);
                const qint64 target = std::min<qint64>(
                    fw::cellFrame(k, video.frames, cells->count, mode), video.frames - 1);
                const int drawn = fwtest::readFrameCode(strip, cell);
                const int n = static_cast<int>(target);
                if (mode == StripMode::Append) {
                    EXPECT_EQ(drawn, video.picture(n)) << "cell " << k;
                } else {
                    EXPECT_LE(drawn, video.picture(n)) << "cell " << k;
                    EXPECT_GE(drawn, video.picture(std::max(0, n - 2 * video.frames / 100)))
                        << "cell " << k;
                }
            }
            EXPECT_TRUE(isBlack(strip, QRect(cells->count * cells->cellWidth, 0,
                                             600 - cells->count * cells->cellWidth, 46)));
        }
    }
}

// Names a Linux user may give a file, quotes and "%2" included, reach the device whole: the
// cells show their frames instead of a silently black strip.
TEST(StripBuildOnVideo, ReadsFilesWhateverTheirNames) {
    QTemporaryDir dir;
    const QString source = fwtest::mediaPath("mjpeg.avi");
    for (const char* name : {"He said \"hi\".avi", "\"", "100%2 \"x\" %1.avi", "a\"\" b.avi"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QFile::copy(source, path));
        fw::MciLayer layer(&fw::openFrameGrabber);
        RecordingSink sink;
        fw::StripRun run;
        run.mode = StripMode::Append;
        run.width = 600;
        run.height = 46;
        fw::buildStrips(layer, run, {path}, 0, sink);
        ASSERT_EQ(sink.images.size(), 1u);
        const auto cells = fw::stripCells(600, 46, 320, 240);
        ASSERT_TRUE(cells);
        const int last = cells->count - 1;
        EXPECT_EQ(fwtest::readFrameCode(sink.images[0],
                                        QRect(last * cells->cellWidth, 0, cells->cellWidth, 46)),
                  fw::cellFrame(last, 60, cells->count, StripMode::Append));
    }
}

// All but spare of this process's file descriptors taken while it lives, under a soft limit
// lowered for the purpose (so that taking them is cheap), as a busy machine or a low limit
// leaves them.
class DescriptorsTaken {
public:
    explicit DescriptorsTaken(int spare) {
        const int source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_taken.push_back(source);
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit low = m_saved;
        low.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd = ::dup(source); fd >= 0; fd = ::dup(source)) {
            m_taken.push_back(fd);
        }
        for (int i = 0; i < spare && !m_taken.empty(); ++i) {
            ::close(m_taken.back());
            m_taken.pop_back();
        }
    }
    ~DescriptorsTaken() {
        for (int fd : m_taken) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

private:
    rlimit m_saved{};
    std::vector<int> m_taken;
};

// With the file descriptors run out, a video gets its black strip and the system's reason: the
// file is a video all the same (it was "no video in").
TEST(StripBuildOnVideo, NoDescriptorLeftIsSaidAsTheSystemSaysIt) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers probe memory through a pipe of their own: with no descriptor left they take
    // sound objects for broken ones.
    GTEST_SKIP() << "needs descriptors the sanitizers take";
#endif
    const QString path = fwtest::mediaPath("mjpeg.avi");
    // None left: the file itself cannot be opened; one left: the file is, its reader is not.
    for (int spare : {0, 1}) {
        SCOPED_TRACE(spare);
        fw::MciLayer layer(&fw::openFrameGrabber);
        RecordingSink sink;
        fw::StripRun run;
        run.mode = StripMode::Full;
        run.width = 600;
        run.height = 46;
        {
            const DescriptorsTaken taken(spare);
            fw::buildStrips(layer, run, {path}, 0, sink);
        }
        ASSERT_EQ(sink.images.size(), 1u);
        EXPECT_TRUE(isBlack(sink.images[0]));
        EXPECT_EQ(sink.noPictures, QStringList{"Too many open files " + path});
    }
    // With descriptors again, the strip is built.
    fw::MciLayer layer(&fw::openFrameGrabber);
    RecordingSink sink;
    fw::StripRun run;
    run.width = 600;
    run.height = 46;
    fw::buildStrips(layer, run, {path}, 0, sink);
    EXPECT_TRUE(sink.noPictures.isEmpty());
}

} // namespace
