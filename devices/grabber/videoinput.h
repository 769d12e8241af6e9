#pragma once

// The first step from a file to its pictures: opening the input safely and choosing the video
// stream. Only regular files are read, through FFmpeg's file protocol alone; demuxers that would
// open other files or the network are refused; every blocking call stops at a deadline.

#include "clockbreaks.h"
#include "ffmpeg.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace fw {

// The deadline the interrupt callback enforces on every blocking FFmpeg call of an input.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    void start(Clock::duration span) { m_until = (Clock::now() + span).time_since_epoch().count(); }
    // Passed at once; from any thread, so that another thread can end a decode under way.
    void expire() { m_until = std::numeric_limits<Clock::rep>::min(); }
    bool passed() const { return Clock::now().time_since_epoch().count() > m_until.load(); }

    static int interrupt(void* opaque) { return static_cast<Deadline*>(opaque)->passed() ? 1 : 0; }

private:
    std::atomic<Clock::rep> m_until = std::numeric_limits<Clock::rep>::max();
};

// Where a container keeps an index of every packet, read at open: the MP4/QuickTime family
// (sample tables) and AVI (idx1 or OpenDML indexes).
enum class IndexKind { None, SampleTable, AviIndex };

// Largest picture decoded: 8K UHD.
constexpr int kMaxPixels = 7680 * 4320;
// Packets of the video stream read in a row without a picture coming out before a reader gives
// up: a damaged file is not read to its end for nothing.
constexpr int kMaxPacketsWithoutPicture = 3000;

// A file held open by its descriptor: whatever is renamed onto its name later (a download or a
// re-encode finishing), reading it again reads this file.
class OpenedFile {
public:
    // Null when path names no regular file that can be opened for reading.
    static std::shared_ptr<const OpenedFile> open(const QByteArray& path);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // The URL FFmpeg's file protocol opens this file by: the descriptor's own name where the
    // system has one (/proc/self/fd), else the path.
    const QByteArray& url() const { return m_url; }
    // True while url() opens this file: always through the descriptor; through the path, while
    // the path still names the same file (device and inode).
    bool stillAtUrl() const;

private:
    OpenedFile(int fd, const QByteArray& path);

    int m_fd;
    QByteArray m_path;
    QByteArray m_url;
    bool m_throughDescriptor = false;
};

// One video file opened for reading its video stream; the other streams are discarded.
class VideoInput {
public:
    // Null when element is not a regular file, has no usable container, or holds no video
    // stream that can be decoded (cover art never counts) or one larger than kMaxPixels.
    static std::unique_ptr<VideoInput> open(const QString& element, Deadline& deadline);
    // An input of the file another input opened (file()), read anew, as another decoder of it
    // reads it.
    static std::unique_ptr<VideoInput>
    open(const QString& element, std::shared_ptr<const OpenedFile> file, Deadline& deadline);
    ~VideoInput();
    VideoInput(const VideoInput&) = delete;
    VideoInput& operator=(const VideoInput&) = delete;

    // Opens the same file anew, reading from its start: some demuxers cannot seek back to their
    // first byte, and a fresh read is the only start they have. False when that fails; the
    // input is then closed.
    bool reopen();
    bool isOpen() const { return m_format != nullptr; }

    const QString& element() const { return m_element; }
    const std::shared_ptr<const OpenedFile>& file() const { return m_file; }
    AVFormatContext* format() const { return m_format.get(); }
    AVStream* stream() const { return m_stream; }
    const AVCodecParameters* parameters() const { return m_stream->codecpar; }
    int64_t fileSize() const;

    // A bare elementary stream: no timestamps, and the ones FFmpeg makes up start anew after
    // every seek.
    bool timeless() const;
    IndexKind indexKind() const;
    // Whether the container lists the points a seek can land on once it has sought (Matroska's
    // cues), in the stream's index.
    bool listsSeekPoints() const;
    // Whether a seek lands on a keyframe; elsewhere (MPEG-TS and -PS) it lands on whatever
    // packet is at the time, and decoding starts at the next keyframe.
    bool seeksLandOnKeyframes() const {
        return indexKind() != IndexKind::None || listsSeekPoints();
    }
    // Whether the container's clock may restart or leap within a file (MPEG-TS and -PS, which
    // FFmpeg marks AVFMT_TS_DISCONT): a joined recording, a broadcast whose clock jumps.
    bool clockMayBreak() const;
    // Whether pictures may come without a timestamp of their own (MPEG-PS: only a picture that
    // starts a PES packet has one); the times FFmpeg makes up for them after a seek are frames
    // off, so they take theirs from their neighbours and their own duration.
    bool picturesMayLackTimes() const;
    // The stored picture size as shown: the sample aspect ratio applied to the width (before any
    // turn of the display matrix).
    QSize displaySize() const;
    // The stream's display matrix (nine numbers), or null when it has none.
    const int32_t* displayMatrix() const;
    // The frame rate FFmpeg finds for the stream; {0, 1} when it has none.
    AVRational frameRate() const;

    // The parts of a file whose clock breaks, joined back to back (clockbreaks.h): from now on
    // every packet read carries its time on the joined timeline, and seeks aim at that timeline
    // by byte positions, where a time may come twice. Fewer than two: one clock throughout.
    void setClockParts(std::vector<ClockPart> parts);

    // The next packet of the video stream; a negative FFmpeg code at the end or on an error.
    int readVideoPacket(AVPacket* packet);
    // To the keyframe at or before ts (stream time base, on the joined timeline); where seeks
    // land on any packet, to a packet at or before ts.
    bool seek(int64_t ts);
    // To the first packet at or after byte pos.
    bool seekToByte(int64_t pos);
    // The packets with a timestamp of their own from byte `from` on (see StampReader).
    std::vector<StampedPacket> readStamped(int64_t from, int64_t until, int most);
    // To the first byte, where the container can be read from there.
    bool canSeekToFirstByte() const;
    bool seekToFirstByte();

private:
    VideoInput(const QString& element, std::shared_ptr<const OpenedFile> file, Deadline& deadline)
        : m_element(element)
        , m_file(std::move(file))
        , m_deadline(deadline) {}
    bool openFile();

    struct AvioDeleter {
        void operator()(AVIOContext* pb) const { avio_closep(&pb); }
    };

    QString m_element;
    std::shared_ptr<const OpenedFile> m_file;
    Deadline& m_deadline;
    // The demuxer reads through the I/O context: it goes first.
    std::unique_ptr<AVIOContext, AvioDeleter> m_io;
    av::FormatContext m_format;
    AVStream* m_stream = nullptr;

    const ClockPart& partAt(int64_t pos) const;
    bool seekInParts(int64_t ts);

    std::vector<ClockPart> m_parts;
    int64_t m_lastPos = -1;              // the last packet's position; -1 unknown (one clock)
    std::map<int64_t, int64_t> m_probes; // joined: the first time read at byte positions
};

// FFmpeg says only what is fatal: broken files are expected, and their decoders' complaints
// would fill the terminal.
void quietFfmpeg();

} // namespace fw
