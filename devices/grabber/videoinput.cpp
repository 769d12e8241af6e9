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

template <std::size_t N> bool namesOne(const char* names, const char* const (&wanted)[N]) {
    const QStringList list = QString::fromLatin1(names).split(u',');
    return std::any_of(std::begin(wanted), std::end(wanted),
                       [&](const char* name) { return list.contains(QLatin1String(name)); });
}

bool isGrabbable(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    return par->codec_type == AVMEDIA_TYPE_VIDEO &&
           (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
           avcodec_find_decoder(par->codec_id) != nullptr && par->width > 0 && par->height > 0;
}

// FFmpeg's choice unless that is cover art or cannot be decoded, else the first that can.
int chooseVideoStream(AVFormatContext* ctx) {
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
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::shared_ptr<const OpenedFile> OpenedFile::open(const QByteArray& path) {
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
    return std::shared_ptr<const OpenedFile>(new OpenedFile(fd, path));
}

OpenedFile::OpenedFile(int fd, const QByteArray& path)
    : m_fd(fd)
    , m_path(path) {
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

bool VideoInput::openFile() {
    m_stream = nullptr;
    m_format.reset();
    m_io.reset();
    // Every open of this input reads the file first opened, never one renamed onto its name.
    if (!m_file->stillAtUrl()) {
        return false;
    }
    const QByteArray& url = m_file->url();
    const AVIOInterruptCB interrupt{&Deadline::interrupt, &m_deadline};
    {
        av::Dictionary options;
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
        ctx->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const AVCodecParameters* par = ctx->streams[index]->codecpar;
    if (static_cast<int64_t>(par->width) * par->height > kMaxPixels) {
        return false;
    }
    m_stream = ctx->streams[index];
    return true;
}

int64_t VideoInput::fileSize() const {
    return avio_size(m_io.get());
}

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

bool VideoInput::timesHoldAfterSeeks() const {
    return !namesOne(m_format->iformat->name, {"mpeg"});
}

bool VideoInput::listsSeekPoints() const {
    return namesOne(m_format->iformat->name, {"matroska"});
}

QSize VideoInput::displaySize() const {
    const AVCodecParameters* par = parameters();
    const AVRational sar = av_guess_sample_aspect_ratio(m_format.get(), m_stream, nullptr);
    int width = par->width;
    if (sar.num > 0 && sar.den > 0 && av_cmp_q(sar, AVRational{1, 1}) != 0) {
        width = static_cast<int>(
            std::clamp<int64_t>(av_rescale(par->width, sar.num, sar.den), 1, 4 * par->width));
    }
    return {width, par->height};
}

const int32_t* VideoInput::displayMatrix() const {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(m_stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return data != nullptr && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(data)
                                                          : nullptr;
}

AVRational VideoInput::frameRate() const {
    AVRational rate = av_guess_frame_rate(m_format.get(), m_stream, nullptr);
    if (rate.num <= 0 || rate.den <= 0) {
        rate = m_stream->avg_frame_rate;
    }
    return rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
}

int VideoInput::readVideoPacket(AVPacket* packet) {
    for (;;) {
        av_packet_unref(packet);
        const int rc = av_read_frame(m_format.get(), packet);
        if (rc < 0) {
            return rc;
        }
        if (packet->stream_index == m_stream->index) {
            return 0;
        }
    }
}

bool VideoInput::seek(int64_t ts) {
    const int rc = av_seek_frame(m_format.get(), m_stream->index, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        qCDebug(lcInput) << "seek to" << ts << "failed:" << av::errorText(rc);
    }
    return rc >= 0;
}

bool VideoInput::canSeekToFirstByte() const {
    return (m_format->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0;
}

bool VideoInput::seekToFirstByte() {
    return canSeekToFirstByte() && av_seek_frame(m_format.get(), m_stream->index, 0,
                                                 AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) >= 0;
}

} // namespace fw
