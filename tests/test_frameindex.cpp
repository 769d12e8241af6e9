// The frame model and the plan of cells decoded ahead on plain data, and the picture renderer on
// pictures made here: no file.
#include "decodersahead.h"
#include "frameindex.h"
#include "picturerenderer.h"
#include "stripbuilder.h"
#include "timelinesampler.h"
#include "tonemapper.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <limits>

namespace {

using fw::FrameIndex;
using fw::PacketFacts;
using fw::StreamFacts;

constexpr AVRational kMs{1, 1000};
constexpr AVRational kMpeg{1, 90000};

PacketFacts facts(std::vector<int64_t> pts, std::vector<int64_t> keys, bool complete = true,
                  int64_t count = -1) {
    PacketFacts f;
    f.count = count >= 0 ? count : static_cast<int64_t>(pts.size());
    f.pts = std::move(pts);
    f.keyTimes = std::move(keys);
    f.complete = complete;
    return f;
}

StreamFacts stream(AVRational timeBase, AVRational rate, int64_t declared = 0,
                   std::optional<int64_t> duration = std::nullopt, bool timeless = false) {
    StreamFacts s;
    s.timeBase = timeBase;
    s.frameRate = rate;
    s.declaredFrames = declared;
    s.duration = duration;
    s.timeless = timeless;
    return s;
}

// Which of the three models a stream gets, and its length.
TEST(FrameIndex, ModelChosenFromThePackets) {
    enum Kind { Table, Rate, Sequential, None };
    struct Case {
        const char* name;
        PacketFacts packets;
        StreamFacts stream;
        std::optional<int64_t> firstTs;
        Kind kind;
        int64_t length;
        int64_t t0 = 0;
    };
    PacketFacts noPts = facts({}, {0}, true, 50);
    noPts.allHavePts = false;
    // An AVI's frame count takes in its empty chunks.
    const auto avi = [](StreamFacts s) {
        s.emptyFramesCounted = true;
        return s;
    };
    const Case cases[] = {
        // B-frames: presentation times out of order, every one present: by the clock, to the
        // end of the last picture.
        {"reordered, all times", facts({0, 120, 40, 80, 240, 160, 200}, {0, 240}),
         stream(kMs, {25, 1}), 0, Rate, 7},
        // A variable rate (a phone's): by the clock, the last picture lasting as long as the
        // one before it.
        {"variable rate", facts({0, 40, 80, 160, 240}, {0}), stream(kMs, {25, 1}), 0, Rate, 8},
        // A time twice (a broken muxer): no table, the pictures are counted.
        {"duplicate times", facts({0, 40, 40, 80}, {0}), stream(kMs, {25, 1}), 0, Rate, 4},
        // An AVI with empty chunks counts more frames than pictures: the clock numbers frames.
        {"frames without pictures", facts({0, 1, 3, 4}, {0}), avi(stream({1, 25}, {25, 1}, 6)), 0,
         Rate, 6},
        {"AVI with B-frames starts at 1", noPts, avi(stream({1, 25}, {25, 1}, 50)), 1, Rate, 50, 1},
        // An MP4 cut short: its index goes on past the pictures left.
        {"index past the cut", facts({0, 40, 80}, {0}), stream(kMs, {25, 1}, 9), 0, Rate, 9},
        {"no times, no count: the duration", facts({}, {}, false, 0),
         stream(kMpeg, {30000, 1001}, 0, 90000 * 10), 3003, Rate, 300, 3003},
        {"scan cut short, nothing declared", facts({0, 3600}, {0}, false), stream(kMpeg, {25, 1}),
         0, None, 0},
        {"no rate: the pictures' own times", facts({5, 9, 30}, {5}), stream(kMs, {0, 1}), 5, Table,
         3},
        {"no rate, times missing", noPts, stream(kMs, {0, 1}), 0, None, 0},
        {"elementary stream", facts({}, {}, true, 100), stream({1, 1200000}, {25, 1}, 0, {}, true),
         0, Sequential, 100},
        {"elementary stream cut short", facts({}, {}, false, 10),
         stream({1, 90000}, {25, 1}, 0, 90000 * 4, true), 0, Sequential, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto index = fw::buildFrameIndex(c.packets, c.stream, c.firstTs);
        if (c.kind == None) {
            EXPECT_FALSE(index);
            continue;
        }
        ASSERT_TRUE(index);
        EXPECT_EQ(index->table, c.kind == Table);
        EXPECT_EQ(index->sequential, c.kind == Sequential);
        EXPECT_EQ(index->length, c.length);
        if (c.kind == Rate) {
            EXPECT_EQ(index->t0, c.t0);
        }
        EXPECT_TRUE(std::is_sorted(index->keyTimes.begin(), index->keyTimes.end()));
    }
}

// Frames, times and milliseconds of a table (variable rate) and of a clock (constant rate).
TEST(FrameIndex, FramesTimesAndMilliseconds) {
    const auto table =
        fw::buildFrameIndex(facts({0, 40, 100, 120, 200}, {100, 0}), stream(kMs, {0, 1}), 0);
    ASSERT_TRUE(table);
    const auto clock = fw::buildFrameIndex(facts({}, {1, 13}, false, 0),
                                           stream({1, 25}, {25, 1}, 25), std::optional<int64_t>(1));
    ASSERT_TRUE(clock);
    struct Case {
        const FrameIndex* index;
        int64_t frame;
        int64_t time;
        int64_t ms;
    };
    const Case cases[] = {
        {&*table, 0, 0, 0},     {&*table, 2, 100, 100}, {&*table, 4, 200, 200},
        {&*table, 9, 200, 250}, // past the end: the last time; the length in ms
        {&*clock, 0, 1, 0},     {&*clock, 12, 13, 480}, {&*clock, 25, 26, 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.index->timeOf(c.frame), c.time) << c.frame;
        EXPECT_EQ(c.index->msOf(c.frame), c.ms) << c.frame;
    }
    EXPECT_EQ(table->lengthMs(), 250); // five pictures over 200 ms: 50 ms each
    EXPECT_EQ(clock->lengthMs(), 1000);
    // The frame a time falls in, and the frame shown at a millisecond.
    EXPECT_EQ(table->frameOf(-1), -1);
    EXPECT_EQ(table->frameOf(99), 1);
    EXPECT_EQ(table->frameOf(100), 2);
    EXPECT_EQ(table->frameAtMs(119), 2);
    EXPECT_EQ(table->frameAtMs(250), 5);
    EXPECT_EQ(clock->frameOf(13), 12);
    EXPECT_EQ(clock->frameAtMs(479), 11);
    EXPECT_EQ(clock->frameAtMs(480), 12);
    EXPECT_EQ(clock->frameAtMs(5000), 25);
    // Keyframes: the first one after a time.
    EXPECT_EQ(*table->keyAfter(0), 100);
    EXPECT_EQ(table->keyAfter(100), table->keyTimes.end());
    EXPECT_EQ(clock->secondInTicks(), 25);
}

// A stream's packets as an encoder with B-pyramids writes them: in groups of four frames, the
// fourth decoded first, then the second, first and third; a keyframe every 100 frames. The
// frames listed in missing have no picture.
std::vector<fw::PacketStamp> encoded(int64_t frames, double ticksPerFrame,
                                     const std::vector<int64_t>& missing = {}) {
    std::vector<fw::PacketStamp> packets;
    for (int64_t group = 0; group < frames; group += 4) {
        for (const int64_t offset : {3, 1, 0, 2}) {
            const int64_t frame = group + offset;
            if (frame >= frames ||
                std::find(missing.begin(), missing.end(), frame) != missing.end()) {
                continue;
            }
            const int64_t pts = std::llround(static_cast<double>(frame) * ticksPerFrame);
            packets.push_back({pts, AV_NOPTS_VALUE, frame % 100 == 3});
        }
    }
    return packets;
}

// The windows a sampler reads: the start up to its second keyframe and the last 300 packets to
// the end.
std::pair<fw::PacketWindow, fw::PacketWindow> sampled(const std::vector<fw::PacketStamp>& packets) {
    const auto window = [&](size_t from, size_t count) {
        fw::PacketWindow w;
        const size_t to = std::min(packets.size(), from + count);
        w.packets.assign(packets.begin() + static_cast<std::ptrdiff_t>(from),
                         packets.begin() + static_cast<std::ptrdiff_t>(to));
        w.reachedEnd = to == packets.size();
        return w;
    };
    return {window(0, 104), window(packets.size() - 300, 300)};
}

// The timeline from the start to the end of the last picture, by the frame clock: pictures
// dropped, held or missing for a while change nothing but which picture is on screen, so the
// windows at the start and the end are all it takes.
TEST(TimelineSampler, TimelineFromTheStartToTheEnd) {
    constexpr int64_t kFrames = 9000;
    const double ntsc = 1000.0 * 1001 / 30000; // ticks of a millisecond at 29.97 frames a second
    std::vector<int64_t> every7th;
    for (int64_t f = 6; f < kFrames; f += 7) {
        every7th.push_back(f);
    }
    std::vector<int64_t> idle; // 20 seconds without a picture
    for (int64_t f = 3000; f < 3500; ++f) {
        idle.push_back(f);
    }
    auto noTimes = encoded(kFrames, 3600);
    for (size_t i = 0; i < noTimes.size(); i += 3) {
        noTimes[i].pts = AV_NOPTS_VALUE;
    }
    auto lateStart = encoded(kFrames, 3600);
    for (fw::PacketStamp& p : lateStart) {
        p.pts += 3600LL * 90000;
    }
    struct Case {
        const char* name;
        std::vector<fw::PacketStamp> packets;
        StreamFacts stream;
        int64_t firstTs;
        std::optional<int64_t> length; // nothing: no timeline
        bool grid = true;              // keyframes on a grid of whole ticks
    };
    const Case cases[] = {
        {"regular", encoded(kFrames, 3600), stream(kMpeg, {25, 1}), 0, kFrames},
        {"29.97 in milliseconds", encoded(kFrames, ntsc), stream(kMs, {30000, 1001}), 0, kFrames,
         false},
        {"the last frames", encoded(kFrames - 3, 3600), stream(kMpeg, {25, 1}), 0, kFrames - 3},
        {"every 7th dropped", encoded(kFrames, 3600, every7th), stream(kMpeg, {25, 1}), 0, kFrames},
        {"one held", encoded(kFrames, 3600, {kFrames / 9 + 20}), stream(kMpeg, {25, 1}), 0,
         kFrames},
        {"an idle gap", encoded(kFrames, 3600, idle), stream(kMpeg, {25, 1}), 0, kFrames},
        {"starting at one hour", lateStart, stream(kMpeg, {25, 1}), 3600LL * 90000, kFrames},
        // The clock said is the clock: 29.97 pictures a second counted at 30.
        {"30 said, 29.97 coded", encoded(kFrames, 3003), stream(kMpeg, {30, 1}), 0, 9009, false},
        {"without some times", noTimes, stream(kMpeg, {25, 1}), 0, kFrames, false},
        {"no rate", encoded(kFrames, 3600), stream(kMpeg, {0, 1}), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [start, end] = sampled(c.packets);
        const auto index = fw::timelineFromWindows(c.stream, c.firstTs, start, end, {});
        ASSERT_EQ(index.has_value(), c.length.has_value());
        if (!index) {
            continue;
        }
        EXPECT_EQ(index->length, *c.length);
        EXPECT_FALSE(index->table);
        // Keyframes are known from the windows only; the start shows their grid, where the
        // times keep to one.
        EXPECT_FALSE(index->keysComplete);
        if (!c.grid) {
            continue;
        }
        EXPECT_EQ(index->keyGrid, index->timeOf(100) - index->timeOf(0));
        EXPECT_EQ(*index->keyAtOrBefore(index->timeOf(4321)), index->timeOf(4303));
        EXPECT_TRUE(index->keyBetween(index->timeOf(4290), index->timeOf(4310)));
        EXPECT_FALSE(index->keyBetween(index->timeOf(4310), index->timeOf(4390)));
    }
    // Without a window that reaches the end, no length.
    auto [start, end] = sampled(encoded(kFrames, 3600));
    end.reachedEnd = false;
    EXPECT_FALSE(fw::timelineFromWindows(stream(kMpeg, {25, 1}), 0, start, end, {}));
    // The container's seek points, where it lists them, are the keyframes.
    end.reachedEnd = true;
    const auto cued = fw::timelineFromWindows(stream(kMpeg, {25, 1}), 0, start, end, {0, 360000});
    ASSERT_TRUE(cued);
    EXPECT_TRUE(cued->keysComplete);
    EXPECT_FALSE(cued->keyBetween(10, 359999));
}

// A file's bytes made up here: a packet every 1000 bytes, 25 a second, on clocks that restart
// or leap where the case says. The breaks are found, and the parts joined back to back, from a
// small part of the file.
TEST(ClockBreaks, FoundByBisectionAndJoinedBackToBack) {
    constexpr int64_t kPackets = 200000; // 200 MB, 8000 seconds
    constexpr int64_t kTick = 3600;      // 25 a second at 90 kHz
    constexpr int64_t kSecond = 90000;
    struct Clock {
        int64_t fromPacket;
        int64_t startTs; // the first packet's time on this clock
    };
    struct Case {
        const char* name;
        std::vector<Clock> clocks;
        std::vector<int64_t> breaks; // packets where a new clock begins
    };
    const Case cases[] = {
        {"one clock", {{0, 126000}}, {}},
        {"two recordings joined", {{0, 126000}, {120000, 126000}}, {120000}},
        {"three joined", {{0, 126000}, {100000, 126000}, {150001, 900000}}, {100000, 150001}},
        {"the clock jumps an hour", {{0, 0}, {77777, 77777 * kTick + 3600 * kSecond}}, {77777}},
        // Three seconds without a picture: a gap the timeline keeps.
        {"a short signal loss", {{0, 0}, {50000, 50000 * kTick + 3 * kSecond}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tsOf = [&](int64_t packet) {
            const Clock* on = &c.clocks.front();
            for (const Clock& clock : c.clocks) {
                if (clock.fromPacket <= packet) {
                    on = &clock;
                }
            }
            return on->startTs + (packet - on->fromPacket) * kTick;
        };
        int64_t bytesRead = 0;
        const fw::StampReader read = [&](int64_t from, int64_t until, int most) {
            std::vector<fw::StampedPacket> found;
            for (int64_t p = (from + 999) / 1000; p < kPackets && std::ssize(found) < most; ++p) {
                if (until > from && p * 1000 >= until) {
                    break;
                }
                found.push_back({p * 1000, tsOf(p), tsOf(p), kTick});
                bytesRead = bytesRead + 1000;
            }
            bytesRead += 32 * 1024; // what a read of the file takes at least
            return found;
        };
        const fw::ClockLimits limits{10 * kSecond, kSecond, 4.0 * kTick / 1000};
        const auto breaks = fw::findClockBreaks(read, kPackets * 1000, limits, 8);
        ASSERT_EQ(breaks.size(), c.breaks.size());
        for (size_t i = 0; i < breaks.size(); ++i) {
            EXPECT_EQ(breaks[i].pos, c.breaks[i] * 1000);
            EXPECT_EQ(breaks[i].endBefore, tsOf(c.breaks[i] - 1) + kTick);
            EXPECT_EQ(breaks[i].startAfter, tsOf(c.breaks[i]));
        }
        EXPECT_LT(bytesRead, 8 * 1024 * 1024) << "bytes read of 200 MB";
        // Joined back to back: every packet one tick after the one before, from the first on.
        const auto parts = fw::joinParts(breaks, tsOf(0));
        ASSERT_EQ(parts.size(), c.breaks.size() + 1);
        for (size_t i = 1; i < parts.size(); ++i) {
            const int64_t first = c.breaks[i - 1];
            EXPECT_EQ(tsOf(first) + parts[i].offset, tsOf(0) + first * kTick);
            EXPECT_EQ(parts[i].start, tsOf(0) + first * kTick);
        }
    }
}

// Cells share a run where no keyframe lies after one and at or before the next.
TEST(DecodersAhead, RunsBreakAtKeyframes) {
    FrameIndex index;
    index.t0 = 0;
    index.ticksPerFrame = 10;
    index.length = 1000;
    index.timeBase = {1, 250};
    index.keyTimes = {0, 2500, 5000, 7500};
    const struct {
        std::vector<int64_t> targets;
        std::vector<size_t> starts;
    } cases[] = {
        {{}, {}},
        {{10}, {0}},
        {{10, 100, 249}, {0}},
        {{10, 250, 251}, {0, 1}}, // a keyframe on a cell begins its run
        {{249, 250, 499, 500}, {0, 1, 3}},
        {{100, 600, 700, 800, 999}, {0, 1, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::DecodersAhead::runStarts(c.targets, index), c.starts)
            << testing::PrintToString(c.targets);
    }
}

// A picture made here, filled with one colour in its own coding.
struct Picture {
    Picture(AVPixelFormat format, int y, int u, int v, AVColorSpace space, AVColorRange range)
        : frame(av_frame_alloc()) {
        frame->format = format;
        frame->width = 32;
        frame->height = 16;
        frame->colorspace = space;
        frame->color_range = range;
        av_frame_get_buffer(frame, 0);
        const int planes[3] = {y, u, v};
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? 16 : 8;
            for (int row = 0; row < rows; ++row) {
                memset(frame->data[p] + row * frame->linesize[p], planes[p],
                       static_cast<size_t>(frame->linesize[p]));
            }
        }
    }
    ~Picture() { av_frame_free(&frame); }
    AVFrame* frame;
};

// Colour as the stream says: range and matrix, JPEG's full-range formats; any size asked.
TEST(PictureRenderer, ColoursAndSize) {
    struct Case {
        const char* name;
        AVPixelFormat format;
        int y, u, v;
        AVColorSpace space;
        AVColorRange range;
        QRgb expected;
    };
    const Case cases[] = {
        {"limited white", AV_PIX_FMT_YUV420P, 235, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG,
         qRgb(255, 255, 255)},
        {"limited black", AV_PIX_FMT_YUV420P, 16, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG,
         qRgb(0, 0, 0)},
        {"full-range grey", AV_PIX_FMT_YUV420P, 128, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG,
         qRgb(128, 128, 128)},
        {"yuvj is full range", AV_PIX_FMT_YUVJ420P, 235, 128, 128, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED, qRgb(235, 235, 235)},
        // Pure red coded with each matrix comes out red only through that matrix.
        {"BT.601 red", AV_PIX_FMT_YUV420P, 81, 90, 240, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG,
         qRgb(255, 0, 0)},
        {"BT.709 red", AV_PIX_FMT_YUV420P, 63, 102, 240, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG,
         qRgb(255, 0, 0)},
        {"BT.2020 red", AV_PIX_FMT_YUV420P, 74, 97, 240, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG,
         qRgb(255, 0, 0)},
    };
    fw::PictureRenderer renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture(c.format, c.y, c.u, c.v, c.space, c.range);
        const QImage image = renderer.render(picture.frame, QSize(20, 10));
        ASSERT_EQ(image.size(), QSize(20, 10));
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        const QRgb got = image.pixel(10, 5);
        EXPECT_LE(std::abs(qRed(got) - qRed(c.expected)), 3) << std::hex << got;
        EXPECT_LE(std::abs(qGreen(got) - qGreen(c.expected)), 3) << std::hex << got;
        EXPECT_LE(std::abs(qBlue(got) - qBlue(c.expected)), 3) << std::hex << got;
    }
    // Untagged pictures: BT.709 from 720 lines up, BT.601 below.
    Picture small(AV_PIX_FMT_YUV420P, 81, 90, 240, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG);
    EXPECT_EQ(fw::pictureColorspace(small.frame), SWS_CS_DEFAULT);
    small.frame->height = 720;
    EXPECT_EQ(fw::pictureColorspace(small.frame), SWS_CS_ITU709);
}

// The display matrix as phones and editors write it, mirrored ones included, and what each asks.
TEST(PictureRenderer, OrientationFromTheDisplayMatrix) {
    using fw::Orientation;
    struct Case {
        double angle; // as av_display_rotation_set takes it
        bool flipH;
        bool flipV;
        Orientation expected;
    };
    const Case cases[] = {
        {0, false, false, Orientation::Upright},
        {-90, false, false, Orientation::CounterClockwise},
        {90, false, false, Orientation::Clockwise},
        {180, false, false, Orientation::UpsideDown},
        {0, true, false, Orientation::MirroredH},
        {0, false, true, Orientation::MirroredV},
        {-90, true, false, Orientation::ClockwiseFlipped},
        {90, true, false, Orientation::CounterClockwiseFlipped},
        {45, false, false, Orientation::Upright}, // no quarter turn: left as it is
    };
    for (const Case& c : cases) {
        int32_t m[9];
        av_display_rotation_set(m, c.angle);
        av_display_matrix_flip(m, c.flipH, c.flipV);
        EXPECT_EQ(fw::orientationOf(m), c.expected) << c.angle << " " << c.flipH << c.flipV;
    }
    EXPECT_EQ(fw::orientationOf(nullptr), Orientation::Upright);

    // Turned where the corners go: a marked top-left corner of a 4 x 2 image.
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    const struct {
        Orientation orientation;
        QSize size;
        QPoint corner;
    } turns[] = {
        {Orientation::Clockwise, {2, 4}, {1, 0}},
        {Orientation::CounterClockwise, {2, 4}, {0, 3}},
        {Orientation::UpsideDown, {4, 2}, {3, 1}},
        {Orientation::MirroredH, {4, 2}, {3, 0}},
        {Orientation::ClockwiseFlipped, {2, 4}, {1, 3}},
        {Orientation::CounterClockwiseFlipped, {2, 4}, {0, 0}},
    };
    for (const auto& t : turns) {
        const QImage turned = fw::orient(image, t.orientation);
        ASSERT_EQ(turned.size(), t.size);
        EXPECT_EQ(turned.pixel(t.corner), qRgb(255, 255, 255)) << static_cast<int>(t.orientation);
    }
}

// The tone curve: SDR content (peak at white) as it is; brighter pictures rolled off into range,
// in order, their peak at white.
TEST(ToneMapper, CurveKeepsSdrAndRollsOffTheRest) {
    struct Case {
        double value;
        double peak;
        double expected;
    };
    const Case cases[] = {
        {0.0, 1.0, 0.0},   {0.5, 1.0, 0.5},   {1.0, 1.0, 1.0},    {0.2, 10.0, 0.2},
        {10.0, 10.0, 1.0}, {25.0, 10.0, 1.0}, {1.0, 1.3, 0.8387},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(fw::mobiusToneMap(c.value, c.peak), c.expected, 1e-3)
            << c.value << " " << c.peak;
    }
    double last = 0;
    for (double v = 0; v <= 10.0; v += 0.05) {
        const double mapped = fw::mobiusToneMap(v, 10.0);
        EXPECT_GE(mapped, last) << v;
        last = mapped;
    }
}

} // namespace
