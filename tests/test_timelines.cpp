// Recordings whose timelines are not one plain clock, made here as users' collections hold them:
// a film DVD's soft pulldown, recordings joined with cat, a broadcast clock that jumps, a remux
// that kept a capture's clock, an idle recorder, a rate that changes, a picture dropped. Every
// picture carries its number as a bar code; the truth is the pictures' own times as ffprobe
// gives them (best_effort_timestamp), each part of a joined file after the one before. Frame n
// is the picture on screen at tick n of the frame clock: exact cells show it (within a frame),
// full cells a picture between the second keyframe before that time and the next keyframe, and
// the cells are the same with any number of decoder threads and decoders ahead.
#include "framecode.h"
#include "framegrabber.h"
#include "mcilayer.h"
#include "programs.h"
#include "stripbuilder.h"
#include "surfaces.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kBars = 10;
constexpr int kCells = 13;
const QSize kSize(160, 96);

// A picture of the timeline: its time from the start and its code; keyframes marked.
struct Shown {
    double time;
    int code;
    bool key;
};

// A part of a recording: pictures coded from `from` on at `rate`, timed by `setpts` (in the
// ffmpeg filter's terms, N the picture's number), encoded with `codec`.
struct Part {
    int frames;
    QString rate;
    int from = 0;
    QString setpts = QStringLiteral("PTS");
    QStringList extra = {}; // output options of its own
};

QString pictures(const Part& part) {
    return QStringLiteral("color=c=black:s=%1x%2:r=%3,format=yuv420p,trim=end_frame=%4")
        .arg(kSize.width())
        .arg(kSize.height())
        .arg(part.rate)
        .arg(part.frames);
}

// The bar code, and noise where pictures are to take more bytes than a program stream's packet
// (a DVD's do): FFmpeg gives a timestamp to the wrong one of several pictures in a packet.
QString codeFilter(const Part& part, bool noisy) {
    return QStringLiteral("geq=lum='if(bitand(N+%1,pow(2,floor(%2*X/W))),235,16)':cb=128:cr=128,"
                          "%4setpts='%3'")
        .arg(part.from)
        .arg(kBars)
        .arg(part.setpts, noisy ? QStringLiteral("noise=alls=12:allf=t,") : QString());
}

// The pictures of a file in the order shown: their times (from the first one's) and keyframes.
std::vector<Shown> probed(const QString& file, int from) {
    const fwtest::ProgramRun run =
        fwtest::runProgram(QStringLiteral("ffprobe"),
                           {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "frame=best_effort_timestamp_time,key_frame", "-of", "csv=p=0", file});
    std::vector<Shown> shown;
    for (const QString& line : QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u',');
        if (fields.size() < 2) {
            continue;
        }
        // ffprobe puts key_frame first. A picture it gives no time (the last one drained from
        // a program stream's decoder) is left out: it lies past every cell.
        bool timed = false;
        const double time = fields[1].toDouble(&timed);
        if (timed) {
            shown.push_back({time, from + static_cast<int>(shown.size()), fields[0] == u"1"});
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const Shown& a, const Shown& b) { return a.time < b.time; });
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i].code = from + static_cast<int>(i);
    }
    if (!shown.empty()) {
        const double first = shown.front().time;
        for (Shown& s : shown) {
            s.time -= first;
        }
    }
    return shown;
}

// A film coded at 23.976 frames a second and flagged for 3:2 pulldown to 29.97 (as a DVD's
// MPEG-2 is): the sequence says 29.97 and interlaced, and every picture's coding extension
// says progressive, with the top field first and a field repeated in turns of four.
QByteArray softPulldown(QByteArray es) {
    int gop = -1;
    int temporal = 0;
    const auto setBit = [&](qsizetype at, int bit, bool on) {
        char& byte = es[at + bit / 8];
        const char mask = static_cast<char>(0x80 >> (bit % 8));
        byte = static_cast<char>(on ? (byte | mask) : (byte & ~mask));
    };
    for (qsizetype i = es.indexOf(QByteArray("\0\0\1", 3)); i >= 0 && i + 9 < es.size();
         i = es.indexOf(QByteArray("\0\0\1", 3), i + 3)) {
        const auto code = static_cast<uchar>(es[i + 3]);
        const qsizetype p = i + 4;
        if (code == 0xB3) {
            es[p + 3] = static_cast<char>((es[p + 3] & 0xF0) | 4); // 30000/1001
        } else if (code == 0xB8) {
            ++gop;
        } else if (code == 0x00) {
            temporal = (static_cast<uchar>(es[p]) << 2) | (static_cast<uchar>(es[p + 1]) >> 6);
        } else if (code == 0xB5 && (static_cast<uchar>(es[p]) >> 4) == 1) {
            setBit(p, 12, false); // progressive_sequence
        } else if (code == 0xB5 && (static_cast<uchar>(es[p]) >> 4) == 8) {
            static constexpr bool kTopFirst[] = {true, false, false, true};
            static constexpr bool kRepeat[] = {true, false, true, false};
            const int k = (gop * 12 + temporal) % 4;
            setBit(p, 24, kTopFirst[k]);
            setBit(p, 30, kRepeat[k]);
            setBit(p, 31, true); // chroma_420_type
            setBit(p, 32, true); // progressive_frame
        }
    }
    return es;
}

struct Recording {
    const char* name;
    std::vector<Part> parts; // joined with cat where more than one
    QStringList codec;       // encoder and container options
    double clock;            // the frame clock the stream says
    bool pulldown = false;   // MPEG-2 soft pulldown, muxed into a program stream
    bool noisy = false;      // pictures of several kilobytes
};

class Timelines : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        // For a look at the recordings with ffprobe when a cell is wrong.
        if (qEnvironmentVariableIsSet("FW_KEEP_RECORDINGS")) {
            s_dir->setAutoRemove(false);
            std::printf("recordings in %s\n", qPrintable(s_dir->path()));
        }
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static QTemporaryDir* s_dir;
};
QTemporaryDir* Timelines::s_dir = nullptr;

// Makes the recording; its pictures on the joined timeline, and its length in seconds.
bool make(const Recording& r, const QString& file, std::vector<Shown>& timeline) {
    QByteArray joined;
    double start = 0;
    for (size_t i = 0; i < r.parts.size(); ++i) {
        const Part& part = r.parts[i];
        const QString partFile = file + QStringLiteral(".part%1").arg(i);
        QStringList args{"-f",           "lavfi",      "-i",
                         pictures(part), "-vf",        codeFilter(part, r.noisy),
                         "-fps_mode",    "passthrough"};
        if (r.pulldown) {
            const QString film = partFile + QStringLiteral(".m2v");
            if (!fwtest::runFfmpeg(args + QStringList{"-c:v", "mpeg2video", "-g", "12", "-bf", "2",
                                                      "-flags", "+cgop", "-sc_threshold",
                                                      "1000000000", "-b:v", "400k", "-f",
                                                      "mpeg2video", film})
                     .ok()) {
                return false;
            }
            QFile in(film);
            QFile out(film + QStringLiteral(".soft"));
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
                out.write(softPulldown(in.readAll())) < 0) {
                return false;
            }
            out.close();
            if (!fwtest::runFfmpeg(
                     {"-f", "mpegvideo", "-i", out.fileName(), "-c", "copy", "-f", "vob", partFile})
                     .ok()) {
                return false;
            }
        } else if (!fwtest::runFfmpeg(args + r.codec + part.extra + QStringList{partFile}).ok()) {
            return false;
        }
        std::vector<Shown> shown = probed(partFile, part.from);
        if (shown.empty()) {
            return false;
        }
        // Where a transport or program stream's clock leaps ahead by more than ten seconds, the
        // parts on either side are joined back to back.
        const bool joins = r.pulldown || r.codec.contains(QStringLiteral("mpegts")) ||
                           r.codec.contains(QStringLiteral("vob"));
        for (size_t i = 1; joins && i < shown.size(); ++i) {
            const double step = shown[i].time - shown[i - 1].time;
            if (step > 10) {
                const double before = i > 1 ? shown[i - 1].time - shown[i - 2].time : 1 / r.clock;
                for (size_t j = i; j < shown.size(); ++j) {
                    shown[j].time -= step - before;
                }
            }
        }
        // The part lasts to the end of its last picture: as long as the one before it.
        const double last =
            shown.size() > 1 ? shown.back().time - shown[shown.size() - 2].time : 1.0 / r.clock;
        for (Shown& s : shown) {
            s.time += start;
            timeline.push_back(s);
        }
        start = timeline.back().time + last;
        QFile in(partFile);
        if (!in.open(QIODevice::ReadOnly)) {
            return false;
        }
        joined += in.readAll();
    }
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(joined) == joined.size();
}

// The pictures on screen at some time from `from` to `to`.
std::vector<int> onScreen(const std::vector<Shown>& timeline, double from, double to) {
    std::vector<int> codes;
    for (size_t i = 0; i < timeline.size(); ++i) {
        const double next = i + 1 < timeline.size() ? timeline[i + 1].time : 1e18;
        if (timeline[i].time <= to && next > from) {
            codes.push_back(timeline[i].code);
        }
    }
    return codes;
}

// The pictures from the second keyframe at or before t to the first after it.
std::vector<int> nearKeyframes(const std::vector<Shown>& timeline, double t) {
    std::vector<double> keys;
    for (const Shown& s : timeline) {
        if (s.key) {
            keys.push_back(s.time);
        }
    }
    const auto after = std::upper_bound(keys.begin(), keys.end(), t + 1e-6);
    const double from = after - keys.begin() >= 2 ? *(after - 2) : 0.0;
    const double to = after != keys.end() ? *after : 1e18;
    std::vector<int> codes;
    for (const Shown& s : timeline) {
        if (s.time >= from - 1e-6 && s.time <= to + 1e-6) {
            codes.push_back(s.code);
        }
    }
    return codes;
}

struct Strip {
    qint64 length = 0;
    std::vector<qint64> frames;
    std::vector<int> codes;
};

// The cells of a strip of the file, as a strip build asks for them.
Strip cellsOf(const QString& file, bool exact, int threads, bool plan) {
    fw::MciLayer layer(&fw::openFrameGrabber);
    layer.setDecoderThreads(threads);
    Strip strip;
    if (layer.sendString(QStringLiteral("open \"%1\" alias video").arg(file), 1024).code !=
        fw::MciError::None) {
        return strip;
    }
    if (!exact) {
        layer.sendString(QStringLiteral("seek video exactly off"));
    }
    layer.sendString(QStringLiteral("set video time format frames"));
    strip.length = layer.sendString(QStringLiteral("status video length"), 1024).reply.toLongLong();
    const fw::StripMode mode = exact ? fw::StripMode::Exact : fw::StripMode::Full;
    QString said = QStringLiteral("plan video frames");
    for (int k = 0; k < kCells; ++k) {
        strip.frames.push_back(fw::cellFrame(k, strip.length, kCells, mode));
        said += u' ' + QString::number(strip.frames.back());
    }
    if (plan) {
        layer.sendString(said);
    }
    for (const qint64 n : strip.frames) {
        layer.sendString(QStringLiteral("seek video to %1").arg(n));
        QImage surface(kSize, QImage::Format_RGB32);
        surface.fill(Qt::red);
        fw::SurfaceRegistration registration(&surface);
        const bool drawn =
            layer.sendString(QStringLiteral("update video hdc %1").arg(registration.handle()))
                .code == fw::MciError::None;
        strip.codes.push_back(drawn ? fwtest::readFrameCode(surface, QRect(), kBars) : -1);
    }
    layer.sendString(QStringLiteral("close video"));
    return strip;
}

std::string listed(const std::vector<int>& codes) {
    std::string text;
    for (const int c : codes) {
        text += std::to_string(c) + ' ';
    }
    return text;
}

TEST_F(Timelines, CellsShowThePictureOnScreenAtTheirTime) {
    const QStringList ts{"-c:v", "libx264", "-preset",  "ultrafast", "-g", "24",
                         "-bf",  "2",       "-pix_fmt", "yuv420p",   "-f", "mpegts"};
    const QStringList ps{"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-q:v", "2", "-f", "vob"};
    const QStringList mkv{"-c:v", "libx264", "-preset",  "ultrafast", "-g", "24",
                          "-bf",  "2",       "-pix_fmt", "yuv420p",   "-f", "matroska"};
    const Recording recordings[] = {
        {"film with soft pulldown.vob", {{150, "24000/1001"}}, {}, 30000.0 / 1001, true},
        {"joined.ts", {{120, "30"}, {120, "30", 300}}, ts, 30},
        {"30 then 25.ts", {{120, "30"}, {100, "25", 300}}, ts, 30},
        {"joined.mpg", {{100, "25"}, {100, "25", 300}}, ps, 25, false, true},
        // The ffmpeg tool evens out a leap of its input's clock: the second half is written
        // on its own, an hour later, as a recorder whose clock was set writes it.
        {"clock jumps an hour.ts",
         {{100, "25"}, {100, "25", 100, "PTS", {"-output_ts_offset", "3600"}}},
         ts,
         25},
        {"from one hour.mkv", {{150, "25", 0, "(N+90000)/FRAME_RATE/TB"}}, mkv, 25},
        // Without B-frames: x264 gives two pictures one time where the clock leaps between them.
        {"idle 20 s.mkv",
         {{150, "25", 0, "(N+if(gte(N,60),500,0))/FRAME_RATE/TB", {"-bf", "0"}}},
         mkv,
         25},
        {"60 with 30 stretch.mkv",
         {{240, "60", 0, "(N+if(gte(N,80),if(gte(N,140),60,N-80),0))/FRAME_RATE/TB"}},
         mkv,
         60},
        {"a picture dropped.ts", {{150, "25", 0, "(N+if(gte(N,77),1,0))/FRAME_RATE/TB"}}, ts, 25},
    };
    for (const Recording& r : recordings) {
        SCOPED_TRACE(r.name);
        const QString file = s_dir->filePath(QString::fromUtf8(r.name));
        std::vector<Shown> timeline;
        ASSERT_TRUE(make(r, file, timeline));
        const double frame = 1.0 / r.clock;
        const double end = timeline.back().time;

        for (const bool exact : {true, false}) {
            SCOPED_TRACE(exact ? "exact" : "full");
            const Strip strip = cellsOf(file, exact, 1, false);
            // To the end of the last picture, by the clock.
            EXPECT_NEAR(static_cast<double>(strip.length) * frame, end, 3 * frame);
            ASSERT_EQ(strip.codes.size(), static_cast<size_t>(kCells));
            for (int k = 0; k < kCells; ++k) {
                const double t = static_cast<double>(strip.frames[k]) * frame;
                const std::vector<int> fits =
                    exact ? onScreen(timeline, t - frame, t + frame) : nearKeyframes(timeline, t);
                EXPECT_NE(std::find(fits.begin(), fits.end(), strip.codes[k]), fits.end())
                    << "cell " << k << " frame " << strip.frames[k] << " shows " << strip.codes[k]
                    << ", not one of " << listed(fits);
            }
            // The same strip with decoder threads, and with the cells decoded ahead.
            for (const int threads : {2, 3}) {
                const Strip other = cellsOf(file, exact, threads, true);
                EXPECT_EQ(listed(other.codes), listed(strip.codes)) << threads << " threads";
            }
        }
    }
}

} // namespace
