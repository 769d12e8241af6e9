/*
 * Opens a video file through FFmpeg and reads its chosen video stream. OpenedFile holds a
 * read-only descriptor and the URL FFmpeg opens it by, while VideoInput::openFile builds an
 * AVIOContext and a demuxer on that URL, refuses demuxers that reach other resources, and discards
 * every stream but one. Packets come through readVideoPacket, which tracks the last known byte
 * position and, once setClockParts has set parts, shifts each packet's times by the offset of the
 * part it lies in. Seeks go through FFmpeg by time, or, with parts set, through the byte search in
 * seekInParts, whose probe times m_probes caches until the parts change.
 */
#include "videoinput.h"

#include "filenames.h"
#include "mcilayer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace fw {

namespace {

Q_LOGGING_CATEGORY(lcInput, "framewick.video.input", QtWarningMsg)

// Demuxers that open other files or network resources named inside the file.
constexpr const char* kRefusedDemuxers[] = {
    "hls", "applehttp", "concat", "image2", "sdp", "rtsp", "rtp", "dash", "webm_dash_manifest",
};

// Demuxers of bare elementary streams.
constexpr const char* kTimelessDemuxers[] = {
    "mpegvideo", "m4v",       "h264", "hevc", "vvc",   "h261",
    "h263",      "cavsvideo", "avs2", "avs3", "dirac", "vc1",
};

// Format names are comma-separated lists such as "mov,mp4,m4a"; each entry is compared whole, so
// "mpeg" matches neither "mpegts" nor "mpegvideo".
template <std::size_t N> bool namesOne(const char* names, const char* const (&wanted)[N]) {
    const QStringList list = QString::fromLatin1(names).split(u',');
    return std::any_of(std::begin(wanted), std::end(wanted),
                       [&](const char* name) { return list.contains(QLatin1String(name)); });
}

// A stream qualifies only if it is video, not an attached picture, has a decoder in this FFmpeg
// build and has a positive size.
bool isGrabbable(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    return par->codec_type == AVMEDIA_TYPE_VIDEO &&
           (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
           avcodec_find_decoder(par->codec_id) != nullptr && par->width > 0 && par->height > 0;
}

// FFmpeg's choice unless that is cover art or cannot be decoded, else the first that can.
int chooseVideoStream(AVFormatContext* ctx) {
    // A negative result, from no video stream or no decoder for it, falls through to the scan.
    const int best = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && isGrabbable(ctx->streams[best])) {
        return best;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (isGrabbable(ctx->streams[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

void quietFfmpeg() {
    static std::once_flag once;
    // The log level is global to libavutil, so this silences FFmpeg's log for the whole process,
    // and call_once sets it just once.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::shared_ptr<const OpenedFile> OpenedFile::open(const QByteArray& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO or device node, which the regular-file
    // check below then refuses; O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reportOpenFailure(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // The descriptor stays open for the object's life; shared ownership lets several inputs hold
    // the same opened file.
    return std::shared_ptr<const OpenedFile>(new OpenedFile(fd, path));
}

OpenedFile::OpenedFile(int fd, const QByteArray& path)
    : m_fd(fd)
    , m_path(path) {
    // /proc/self/fd/N names the very file behind the descriptor even after a rename. It is used
    // only when stat through it reaches the same device and inode; otherwise, as where /proc is
    // absent, the path is used.
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(fd);
    struct stat viaName {};
    struct stat viaFd {};
    m_throughDescriptor = ::stat(own.constData(), &viaName) == 0 && ::fstat(fd, &viaFd) == 0 &&
                          viaName.st_dev == viaFd.st_dev && viaName.st_ino == viaFd.st_ino;
    // "file:" keeps names such as "2024-01-01T12:00:00.mpg" from being read as a protocol.
    m_url = "file:" + (m_throughDescriptor ? own : path);
}

OpenedFile::~OpenedFile() {
    ::close(m_fd);
}

// Through /proc the URL always names the opened file; through the path, the file now at the name
// must have the same device and inode.
bool OpenedFile::stillAtUrl() const {
    if (m_throughDescriptor) {
        return true;
    }
    struct stat viaPath {};
    struct stat viaFd {};
    return ::stat(m_path.constData(), &viaPath) == 0 && ::fstat(m_fd, &viaFd) == 0 &&
           viaPath.st_dev == viaFd.st_dev && viaPath.st_ino == viaFd.st_ino;
}

std::unique_ptr<VideoInput> VideoInput::open(const QString& element, Deadline& deadline) {
    return open(element, OpenedFile::open(absoluteNameBytes(element)), deadline);
}

std::unique_ptr<VideoInput> VideoInput::open(const QString& element,
                                             std::shared_ptr<const OpenedFile> file,
                                             Deadline& deadline) {
    quietFfmpeg();
    if (!file) {
        return nullptr;
    }
    std::unique_ptr<VideoInput> input(new VideoInput(element, std::move(file), deadline));
    if (!input->openFile()) {
        return nullptr;
    }
    return input;
}

VideoInput::~VideoInput() {
    m_format.reset();
}

bool VideoInput::reopen() {
    if (openFile()) {
        return true;
    }
    m_stream = nullptr;
    m_format.reset();
    m_io.reset();
    return false;
}

// All reading state is reset first, so a reopen starts clean and a failure leaves no demuxer
// behind.
bool VideoInput::openFile() {
    m_lastPos = 0;
    m_stream = nullptr;
    m_format.reset();
    m_io.reset();
    // Every open of this input reads the file first opened, never one renamed onto its name.
    if (!m_file->stillAtUrl()) {
        return false;
    }
    const QByteArray& url = m_file->url();
    // FFmpeg polls this callback during blocking I/O and demuxing; Deadline::interrupt decides
    // when they stop.
    const AVIOInterruptCB interrupt{&Deadline::interrupt, &m_deadline};
    {
        av::Dictionary options;
        // Opens through this context are limited to the file protocol.
        options.set("protocol_whitelist", "file");
        AVIOContext* pb = nullptr;
        const int rc = avio_open2(&pb, url.constData(), AVIO_FLAG_READ, &interrupt, options.get());
        if (rc < 0) {
            qCDebug(lcInput) << "cannot open" << m_element << av::errorText(rc);
            // The file opened a moment ago: what fails now is the system's (no descriptor left).
            if (rc > -4096) {
                reportOpenFailure(AVUNERROR(rc));
            }
            return false;
        }
        m_io.reset(pb);
    }

    const AVInputFormat* format = nullptr;
    // Probing reads from the start of m_io to pick the demuxer, so a refused demuxer is rejected
    // before it opens anything.
    int rc = av_probe_input_buffer2(m_io.get(), &format, url.constData(), nullptr, 0, 0);
    if (rc < 0 || format == nullptr || namesOne(format->name, kRefusedDemuxers)) {
        qCDebug(lcInput) << "no usable container in" << m_element << av::errorText(rc);
        return false;
    }

    AVFormatContext* ctx = avformat_alloc_context();
    if (ctx == nullptr) {
        return false;
    }
    ctx->pb = m_io.get();
    // CUSTOM_IO keeps avformat from closing pb, which m_io owns.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ctx->interrupt_callback = interrupt;
    av::Dictionary options;
    options.set("protocol_whitelist", "file");
    rc = avformat_open_input(&ctx, url.constData(), format, options.get());
    if (rc < 0) {
        // A failed open has freed the context already.
        qCDebug(lcInput) << "cannot demux" << m_element << av::errorText(rc);
        return false;
    }
    m_format.reset(ctx);
    rc = avformat_find_stream_info(ctx, nullptr);
    if (rc < 0) {
        qCDebug(lcInput) << "no stream info in" << m_element << av::errorText(rc);
        return false;
    }

    const int index = chooseVideoStream(ctx);
    if (index < 0) {
        return false;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        // Discarding the other streams lets the demuxer skip their packets, and readVideoPacket
        // still filters by index.
        ctx->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const AVCodecParameters* par = ctx->streams[index]->codecpar;
    // The product is taken in 64 bits so width*height cannot overflow before the comparison.
    if (static_cast<int64_t>(par->width) * par->height > kMaxPixels) {
        return false;
    }
    m_stream = ctx->streams[index];
    return true;
}

int64_t VideoInput::fileSize() const {
    return avio_size(m_io.get());
}

// True for formats FFmpeg flags as having no timestamps and for the bare elementary-stream
// demuxers.
bool VideoInput::timeless() const {
    const AVInputFormat* format = m_format->iformat;
    return (format->flags & AVFMT_NOTIMESTAMPS) != 0 || namesOne(format->name, kTimelessDemuxers);
}

IndexKind VideoInput::indexKind() const {
    const char* names = m_format->iformat->name;
    if (namesOne(names, {"mov"})) {
        return IndexKind::SampleTable;
    }
    if (namesOne(names, {"avi"})) {
        return IndexKind::AviIndex;
    }
    return IndexKind::None;
}

bool VideoInput::clockMayBreak() const {
    // AVFMT_TS_DISCONT marks formats whose timestamps may jump mid-stream.
    return (m_format->iformat->flags & AVFMT_TS_DISCONT) != 0;
}

bool VideoInput::picturesMayLackTimes() const {
    return namesOne(m_format->iformat->name, {"mpeg"});
}

bool VideoInput::listsSeekPoints() const {
    return namesOne(m_format->iformat->name, {"matroska"});
}

QSize VideoInput::displaySize() const {
    const AVCodecParameters* par = parameters();
    const AVRational sar = av_guess_sample_aspect_ratio(m_format.get(), m_stream, nullptr);
    int width = par->width;
    // With sar 16:15 on a 720x576 picture, the width becomes 768. The clamp to between 1 and 4
    // times the coded width bounds extreme ratios, and the height is kept.
    if (sar.num > 0 && sar.den > 0 && av_cmp_q(sar, AVRational{1, 1}) != 0) {
        width = static_cast<int>(
            std::clamp<int64_t>(av_rescale(par->width, sar.num, sar.den), 1, 4 * par->width));
    }
    return {width, par->height};
}

const int32_t* VideoInput::displayMatrix() const {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(m_stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine int32 values; shorter side data gives null.
    return data != nullptr && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(data)
                                                          : nullptr;
}

AVRational VideoInput::frameRate() const {
    // av_guess_frame_rate is tried first, then the stream's average rate, and {0, 1} is returned
    // when neither is positive.
    AVRational rate = av_guess_frame_rate(m_format.get(), m_stream, nullptr);
    if (rate.num <= 0 || rate.den <= 0) {
        rate = m_stream->avg_frame_rate;
    }
    return rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
}

void VideoInput::setClockParts(std::vector<ClockPart> parts) {
    // A single part means no offsets apply, so it is stored as none; cached probes belong to the
    // old parts and are dropped.
    m_parts = parts.size() > 1 ? std::move(parts) : std::vector<ClockPart>{};
    m_probes.clear();
}

const ClockPart& VideoInput::partAt(int64_t pos) const {
    const auto after =
        std::upper_bound(m_parts.begin(), m_parts.end(), pos,
                         [](int64_t p, const ClockPart& part) { return p < part.pos; });
    // m_parts must be non-empty and sorted by pos. A position before the first part counts as the
    // first: with parts at bytes 0 and 5000000, pos 4999999 gives the first part and 5000000 the
    // second.
    return after == m_parts.begin() ? m_parts.front() : *(after - 1);
}

int VideoInput::readVideoPacket(AVPacket* packet) {
    for (;;) {
        av_packet_unref(packet);
        const int rc = av_read_frame(m_format.get(), packet);
        if (rc < 0) {
            return rc;
        }
        if (packet->stream_index != m_stream->index) {
            continue;
        }
        // A packet split off a larger one by the parser has no position of its own: it lies
        // where the last one with a position began.
        if (packet->pos >= 0) {
            m_lastPos = packet->pos;
        }
        if (!m_parts.empty()) {
            // The offset is chosen by byte position rather than time, because the parts' times
            // repeat; adding it puts every packet on one joined timeline.
            const int64_t offset = partAt(m_lastPos).offset;
            if (packet->pts != AV_NOPTS_VALUE) {
                packet->pts += offset;
            }
            if (packet->dts != AV_NOPTS_VALUE) {
                packet->dts += offset;
            }
        }
        return 0;
    }
}

bool VideoInput::seekToByte(int64_t pos) {
    // Stream -1 with AVSEEK_FLAG_BYTE makes pos a file offset, from which the demuxer resyncs.
    const int rc = av_seek_frame(m_format.get(), -1, pos, AVSEEK_FLAG_BYTE);
    if (rc < 0) {
        qCDebug(lcInput) << "seek to byte" << pos << "failed:" << av::errorText(rc);
        return false;
    }
    // Packets without a position read after this count as lying at pos.
    m_lastPos = pos;
    return true;
}

std::vector<StampedPacket> VideoInput::readStamped(int64_t from, int64_t until, int most) {
    std::vector<StampedPacket> found;
    av::Packet packet(av_packet_alloc());
    if (!packet || !seekToByte(from)) {
        return found;
    }
    AVPacket* pkt = packet.get();
    // Reading stops after most stamped packets, at the end or on an error, or after
    // kMaxPacketsWithoutPicture packets in a row without a time or data.
    for (int without = 0; std::ssize(found) < most && without < kMaxPacketsWithoutPicture;) {
        if (readVideoPacket(pkt) < 0) {
            break;
        }
        if (pkt->pts == AV_NOPTS_VALUE || pkt->size <= 0) {
            ++without;
            continue;
        }
        without = 0;
        // until applies only when it lies past from, so readStamped(mid, mid, 1) has no byte limit
        // and returns the first timed packet at or after mid.
        if (until > from && m_lastPos >= until) {
            break;
        }
        // dts is used where known, else pts; with parts set, both are already shifted by
        // readVideoPacket.
        found.push_back(StampedPacket{m_lastPos, pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts,
                                      pkt->pts, std::max<int64_t>(0, pkt->duration)});
    }
    av_packet_unref(pkt);
    return found;
}

// Where times may come twice (the parts of a joined file each start at the same time), a time
// names a byte range only with its part: the part's bytes are searched for the last position
// whose first packet is not later than ts, by interpolation between the times found so far.
bool VideoInput::seekInParts(int64_t ts) {
    constexpr int64_t kClose = 128 * 1024;
    const auto part = std::upper_bound(m_parts.begin(), m_parts.end(), ts,
                                       [](int64_t t, const ClockPart& p) { return t < p.start; });
    // upper_bound needs the parts ordered by start as well; k is the last part starting at or
    // before ts, or the first part when ts precedes them all.
    const size_t k = part == m_parts.begin() ? 0 : static_cast<size_t>(part - m_parts.begin()) - 1;
    int64_t lo = m_parts[k].pos;
    int64_t loTs = m_parts[k].start;
    // The range is that part's bytes: from its position to the next part's, or to the file's end,
    // where the time is unknown.
    int64_t hi = k + 1 < m_parts.size() ? m_parts[k + 1].pos : fileSize();
    int64_t hiTs = k + 1 < m_parts.size() ? m_parts[k + 1].start : AV_NOPTS_VALUE;
    if (hi <= lo) {
        return seekToByte(lo);
    }
    // Earlier probes inside the range narrow it without reading: the last one not after ts raises
    // lo, and the first one after ts lowers hi.
    for (auto it = m_probes.lower_bound(lo); it != m_probes.end() && it->first < hi; ++it) {
        if (it->second <= ts) {
            lo = it->first;
            loTs = it->second;
        } else {
            hi = it->first;
            hiTs = it->second;
            break;
        }
    }
    // The search ends once the range is within 128 KiB or after 40 probes. The seek goes to lo,
    // whose first packet is not later than ts.
    for (int tries = 0; hi - lo > kClose && tries < 40; ++tries) {
        int64_t mid = lo + (hi - lo) / 2;
        // Even tries interpolate and odd ones bisect, so a skewed bitrate still halves the range
        // at least every other probe. For example, with lo at 0 and time 0, hi at 10000000 and
        // time 1000, and ts 250, the aim is 2500000 - 65536 = 2434464, within the clamp of 625000
        // to 9375000.
        if (hiTs != AV_NOPTS_VALUE && hiTs > loTs && tries % 2 == 0) {
            // Times grow with bytes: aim where they say, a little before, kept off the ends.
            const double at = static_cast<double>(ts - loTs) / static_cast<double>(hiTs - loTs);
            const auto span = static_cast<double>(hi - lo);
            mid = lo + static_cast<int64_t>(
                           std::clamp(at * span - kClose / 2.0, span / 16, span * 15 / 16));
        }
        const std::vector<StampedPacket> found = readStamped(mid, mid, 1);
        // When nothing timed is found before hi, mid becomes the new upper bound.
        if (found.empty() || found.front().pos >= hi) {
            hi = mid;
            continue;
        }
        // Probes are cached by byte position, so later seeks within the same parts start from a
        // narrower range.
        m_probes[mid] = found.front().ts;
        if (found.front().ts <= ts) {
            lo = mid;
            loTs = found.front().ts;
        } else {
            hi = mid;
            hiTs = found.front().ts;
        }
    }
    return seekToByte(lo);
}

bool VideoInput::seek(int64_t ts) {
    if (!m_parts.empty()) {
        return seekInParts(ts);
    }
    // Without parts, FFmpeg seeks the stream to a keyframe at or before ts, and the byte position
    // is unknown until a packet reports one.
    const int rc = av_seek_frame(m_format.get(), m_stream->index, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        qCDebug(lcInput) << "seek to" << ts << "failed:" << av::errorText(rc);
    }
    m_lastPos = -1;
    return rc >= 0;
}

bool VideoInput::canSeekToFirstByte() const {
    return (m_format->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0;
}

bool VideoInput::seekToFirstByte() {
    m_lastPos = 0;
    // Byte seeks are tried only where the demuxer allows them.
    return canSeekToFirstByte() && av_seek_frame(m_format.get(), m_stream->index, 0,
                                                 AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) >= 0;
}

} // namespace fw
