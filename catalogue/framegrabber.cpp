#include "framegrabber.h"

#include "ffmpeg.h"
#include "nalunits.h"
#include "surfaces.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace fw {

namespace {

Q_LOGGING_CATEGORY(lcVideo, "framewick.video", QtWarningMsg)

using Clock = std::chrono::steady_clock;

// Opening measures the whole video stream; every other command gets a deadline of its own.
constexpr auto kOpenDeadline = std::chrono::seconds(30);
constexpr auto kCommandDeadline = std::chrono::seconds(20);
// Largest picture decoded: 8K UHD.
constexpr int kMaxPixels = 7680 * 4320;
// Packets read in a row without a picture coming out before a grab gives up.
constexpr int kMaxPacketsWithoutPicture = 3000;
// Decoder threads when nobody chose: beyond a few, the frame each adds after a seek costs more
// than the threads give.
constexpr int kMaxDecoderThreads = 4;
// With exact seeking off, a keyframe this close before the target may stand in for it.
constexpr int kNonExactPercent = 2;
// Below this many frames ahead, decoding on beats seeking.
constexpr qint64 kForwardFrames = 24;
// Runs of pictures from a seek point longer than this are decoded with frame threads.
constexpr qint64 kLongRunFrames = 2 * kForwardFrames;
// Pictures this close before the target are decoded in full even when non-reference pictures
// are skipped, so the target itself is never skipped whatever the reordering.
constexpr qint64 kSkipMarginFrames = 16;
// Seeks that land after the target are retried this many times from further back before the
// grab decodes from the very start.
constexpr int kSeekRetries = 6;

// Demuxers that open other files or network resources named inside the file.
constexpr const char* kRefusedDemuxers[] = {
    "hls", "applehttp", "concat", "image2", "sdp", "rtsp", "rtp", "dash", "webm_dash_manifest",
};

// Demuxers of bare elementary streams: they carry no timestamps, and the ones FFmpeg makes up
// for them start anew after every seek.
constexpr const char* kTimelessDemuxers[] = {
    "mpegvideo", "m4v",       "h264", "hevc", "vvc",   "h261",
    "h263",      "cavsvideo", "avs2", "avs3", "dirac", "vc1",
};

bool hasNoTimestamps(const AVInputFormat* format) {
    if ((format->flags & AVFMT_NOTIMESTAMPS) != 0) {
        return true;
    }
    const QStringList names = QString::fromLatin1(format->name).split(u',');
    for (const char* timeless : kTimelessDemuxers) {
        if (names.contains(QLatin1String(timeless))) {
            return true;
        }
    }
    return false;
}

// Demuxers that read the index of every packet at open: the MP4/QuickTime family (sample tables)
// and AVI (idx1 or OpenDML indexes).
enum class IndexKind { None, SampleTable, AviIndex };

IndexKind indexKind(const AVInputFormat* format) {
    const QStringList names = QString::fromLatin1(format->name).split(u',');
    if (names.contains(QLatin1String("mov"))) {
        return IndexKind::SampleTable;
    }
    if (names.contains(QLatin1String("avi"))) {
        return IndexKind::AviIndex;
    }
    return IndexKind::None;
}

bool isRefusedDemuxer(const char* names) {
    const QStringList list = QString::fromLatin1(names).split(u',');
    for (const char* refused : kRefusedDemuxers) {
        if (list.contains(QLatin1String(refused))) {
            return true;
        }
    }
    return false;
}

std::atomic<int> g_decoderThreads = 0;

int decoderThreads() {
    const int chosen = g_decoderThreads.load();
    return chosen > 0 ? chosen : decoderThreadsFor(1);
}

void quietFfmpeg() {
    static std::once_flag once;
    // Broken files are expected; their decoders' complaints would only fill the terminal.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// The deadline the interrupt callback enforces on every blocking FFmpeg call.
struct Deadline {
    Clock::time_point until = Clock::time_point::max();

    void start(Clock::duration span) { until = Clock::now() + span; }
    bool passed() const { return Clock::now() > until; }

    static int interrupt(void* opaque) { return static_cast<Deadline*>(opaque)->passed() ? 1 : 0; }
};

struct AvioDeleter {
    void operator()(AVIOContext* pb) const { avio_closep(&pb); }
};
using Avio = std::unique_ptr<AVIOContext, AvioDeleter>;

// The demuxer with the I/O context it reads through; the format context goes first.
struct Input {
    Avio io;
    av::FormatContext format;

    ~Input() { format.reset(); }
};

// Only regular files: a FIFO or a device would block the demuxer where no interrupt reaches.
bool isRegularFile(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::unique_ptr<Input> openInput(const QString& element, Deadline& deadline) {
    const QByteArray path = QFile::encodeName(QFileInfo(element).absoluteFilePath());
    if (!isRegularFile(path)) {
        return nullptr;
    }
    // "file:" keeps names such as "2024-01-01T12:00:00.mpg" from being read as a protocol.
    const QByteArray url = "file:" + path;
    const AVIOInterruptCB interrupt{&Deadline::interrupt, &deadline};

    auto input = std::make_unique<Input>();
    {
        av::Dictionary options;
        options.set("protocol_whitelist", "file");
        AVIOContext* pb = nullptr;
        const int rc = avio_open2(&pb, url.constData(), AVIO_FLAG_READ, &interrupt, options.get());
        if (rc < 0) {
            qCDebug(lcVideo) << "cannot open" << element << av::errorText(rc);
            return nullptr;
        }
        input->io.reset(pb);
    }

    const AVInputFormat* format = nullptr;
    int rc = av_probe_input_buffer2(input->io.get(), &format, url.constData(), nullptr, 0, 0);
    if (rc < 0 || format == nullptr || isRefusedDemuxer(format->name)) {
        qCDebug(lcVideo) << "no usable container in" << element << av::errorText(rc);
        return nullptr;
    }

    AVFormatContext* ctx = avformat_alloc_context();
    if (ctx == nullptr) {
        return nullptr;
    }
    ctx->pb = input->io.get();
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ctx->interrupt_callback = interrupt;
    av::Dictionary options;
    options.set("protocol_whitelist", "file");
    rc = avformat_open_input(&ctx, url.constData(), format, options.get());
    if (rc < 0) {
        // A failed open has freed the context already.
        qCDebug(lcVideo) << "cannot demux" << element << av::errorText(rc);
        return nullptr;
    }
    input->format.reset(ctx);
    rc = avformat_find_stream_info(ctx, nullptr);
    if (rc < 0) {
        qCDebug(lcVideo) << "no stream info in" << element << av::errorText(rc);
        return nullptr;
    }
    return input;
}

bool isGrabbable(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    return par->codec_type == AVMEDIA_TYPE_VIDEO &&
           (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
           avcodec_find_decoder(par->codec_id) != nullptr && par->width > 0 && par->height > 0;
}

// The video stream to grab from: FFmpeg's choice unless that is cover art or cannot be decoded,
// else the first that can.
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

AVPixelFormat withoutJpegRange(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

int swsColorspace(const AVFrame* frame) {
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_UNSPECIFIED:
        // Untagged high-definition video is BT.709 in practice.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    default:
        return SWS_CS_DEFAULT;
    }
}

// How frame numbers map to timestamps of the video stream.
//
// A table holds the presentation time of every picture, sorted, when every packet carries one:
// exact for variable frame rates. Otherwise frames follow the frame rate from the first
// picture's timestamp; that also covers containers that count frames without a picture.
struct FrameModel {
    bool table = false;
    // Streams without timestamps (bare elementary streams): frames are counted as they come
    // out of the decoder from the start of the file, and nothing but the start is sought.
    bool sequential = false;
    std::vector<int64_t> times; // table: presentation time of frame n
    int64_t t0 = 0;             // rate: timestamp of frame 0
    double ticksPerFrame = 1.0; // rate: frame duration in stream ticks
    int64_t length = 0;         // frames
    AVRational timeBase{1, 1};

    int64_t timeOf(int64_t frame) const {
        if (table) {
            return times[static_cast<size_t>(std::clamp<int64_t>(frame, 0, length - 1))];
        }
        return t0 + static_cast<int64_t>(std::llround(static_cast<double>(frame) * ticksPerFrame));
    }

    // The frame a picture with this timestamp shows from; -1 before frame 0.
    int64_t frameOf(int64_t ts) const {
        if (table) {
            const auto it = std::upper_bound(times.begin(), times.end(), ts);
            return static_cast<int64_t>(it - times.begin()) - 1;
        }
        return static_cast<int64_t>(std::floor(static_cast<double>(ts - t0) / ticksPerFrame + 0.5));
    }

    double ticksToMs(double ticks) const { return ticks * 1000.0 * av_q2d(timeBase); }

    int64_t lengthMs() const {
        if (table) {
            const double last = length > 1 ? static_cast<double>(times.back() - times.front()) *
                                                 static_cast<double>(length) /
                                                 static_cast<double>(length - 1)
                                           : ticksPerFrame;
            return std::llround(ticksToMs(last));
        }
        return std::llround(ticksToMs(static_cast<double>(length) * ticksPerFrame));
    }

    int64_t msOf(int64_t frame) const {
        if (frame >= length) {
            return lengthMs();
        }
        return std::llround(ticksToMs(static_cast<double>(timeOf(frame) - timeOf(0))));
    }

    int64_t frameAtMs(int64_t ms) const {
        if (ms >= lengthMs()) {
            return length;
        }
        const double ticks = static_cast<double>(ms) / 1000.0 / av_q2d(timeBase);
        if (table) {
            const int64_t ts = times.front() + static_cast<int64_t>(std::floor(ticks + 1e-6));
            return std::max<int64_t>(0, frameOf(ts));
        }
        return std::max<int64_t>(0, static_cast<int64_t>(std::floor(ticks / ticksPerFrame + 1e-6)));
    }
};

struct PacketFacts {
    av::Frame first;        // the first picture, decoded from the start of the file
    int64_t count = 0;      // packets that carry a picture
    bool allHavePts = true; // every one of them has a presentation timestamp
    bool complete = false;  // the scan reached the end of the file
    std::vector<int64_t> pts;
    std::vector<int64_t> keyTimes; // pts (or dts) of keyframe packets, in file order
};

enum class Outcome { Found, Overshot, NoPicture, Failed };

class FrameGrabber final : public MciDevice {
public:
    static std::unique_ptr<FrameGrabber> open(const QString& element);

    std::optional<QString> execute(const MciCommand& command) override;

private:
    FrameGrabber() = default;

    bool init(const QString& element);
    bool openDecoder();
    av::CodecContext openCodec(bool frameThreads) const;
    void chooseDecoder(bool frameThreads);
    bool mayStandIn(int64_t frame, int64_t target) const;
    bool isDisposable(const AVPacket* packet) const;
    std::optional<PacketFacts> indexFacts();
    PacketFacts scanPackets();
    bool buildModel(PacketFacts facts);

    bool firstPicture(AVPacket* packet, av::Frame& picture);
    void resetDecoder();
    bool seekTo(int64_t ts);
    bool seekToStart(bool byBytes);
    int readVideoPacket(AVPacket* packet);
    Outcome decodeForward(int64_t target);
    Outcome takePicture(AVFrame* frame, int64_t target);
    Outcome placePicture(AVFrame* frame, int64_t number, int64_t target);
    bool grab(int64_t target);
    bool render();

    std::optional<QString> reply(int64_t value) const { return QString::number(value); }
    int64_t toUnits(int64_t frame) const { return m_frames ? frame : m_model.msOf(frame); }
    int64_t fromUnits(int64_t value) const { return m_frames ? value : m_model.frameAtMs(value); }

    Deadline m_deadline;
    QString m_element;
    std::unique_ptr<Input> m_input;
    AVStream* m_stream = nullptr;
    av::CodecContext m_codec;
    av::CodecContext m_otherCodec;  // with frame threads where m_codec has none, or the reverse
    int m_threads = 1;              // decoder threads, as chosen when the file was opened
    bool m_frameThreaded = false;   // m_codec decodes with frame threads
    bool m_frameThreadsPay = false; // frame threads are worth having for long runs
    int m_nalLengthSize = -1;       // H.264: its NAL length prefix size, 0 for start codes
    av::Packet m_packet;
    av::Sws m_sws;
    FrameModel m_model;
    std::vector<int64_t> m_keyTimes;
    int m_width = 0; // display size, sample aspect ratio applied
    int m_height = 0;

    // Command state.
    bool m_exact = true;
    bool m_frames = false; // time format: frames, else milliseconds
    int64_t m_position = 0;

    // Decoder state: the picture shown at m_current, the next picture already decoded, and
    // whether decoding can go on from here without a seek.
    av::Frame m_picture;
    int64_t m_current = -1;
    av::Frame m_next;
    int64_t m_nextFrame = -1;
    bool m_canContinue = false;
    bool m_drained = false;
    int64_t m_lastTs = AV_NOPTS_VALUE;
    int64_t m_leadingBefore = AV_NOPTS_VALUE; // pictures before this timestamp are leading
    int64_t m_seekKeyTime = AV_NOPTS_VALUE;   // the keyframe packet decoding starts from
    // How much later than its packet's time (as the key times hold it) a keyframe's picture was
    // shown, the most seen: an open GOP's B-frames in AVI come before the keyframe they follow
    // in decoding order.
    int64_t m_keyLag = 0;
    bool m_firstSinceSeek = true;
    bool m_waitKey = false;
    int64_t m_decodedSinceStart = 0; // sequential: pictures out since the start of the file

    QImage m_rendered;
    int64_t m_renderedFrame = -1;
};

std::unique_ptr<FrameGrabber> FrameGrabber::open(const QString& element) {
    quietFfmpeg();
    std::unique_ptr<FrameGrabber> grabber(new FrameGrabber());
    if (!grabber->init(element)) {
        return nullptr;
    }
    return grabber;
}

bool FrameGrabber::init(const QString& element) {
    m_element = element;
    m_deadline.start(kOpenDeadline);
    if (!openDecoder()) {
        return false;
    }
    const AVCodecParameters* par = m_stream->codecpar;
    const AVRational sar = av_guess_sample_aspect_ratio(m_input->format.get(), m_stream, nullptr);
    m_width = par->width;
    m_height = par->height;
    if (sar.num > 0 && sar.den > 0 && av_cmp_q(sar, AVRational{1, 1}) != 0) {
        m_width = static_cast<int>(
            std::clamp<int64_t>(av_rescale(par->width, sar.num, sar.den), 1, 4 * par->width));
    }
    if (auto facts = indexFacts()) {
        return buildModel(std::move(*facts));
    }
    if (!m_input || m_stream == nullptr) {
        return false;
    }
    return buildModel(scanPackets());
}

// Opens the file, picks its video stream and opens a decoder for it, reading from the start.
bool FrameGrabber::openDecoder() {
    m_stream = nullptr;
    m_codec.reset();
    m_otherCodec.reset();
    m_input = openInput(m_element, m_deadline);
    if (!m_input) {
        return false;
    }
    AVFormatContext* ctx = m_input->format.get();
    const int index = chooseVideoStream(ctx);
    if (index < 0) {
        return false;
    }
    m_stream = ctx->streams[index];
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        ctx->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const AVCodecParameters* par = m_stream->codecpar;
    if (static_cast<int64_t>(par->width) * par->height > kMaxPixels) {
        return false;
    }

    if (!m_packet) {
        m_packet.reset(av_packet_alloc());
    }
    m_nalLengthSize = par->codec_id == AV_CODEC_ID_H264
                          ? h264LengthSize(par->extradata, std::max(0, par->extradata_size))
                          : -1;
    m_threads = decoderThreads();
    m_frameThreaded = false;
    m_codec = openCodec(false);
    // Frame threads, where the decoder has them, pay off only while the pictures no other refers
    // to are still left out: by this grabber (H.264), or because there are none to leave out
    // (nothing is reordered). Skipped inside the decoder, they would hold the other threads up.
    m_frameThreadsPay = m_codec && m_threads > 1 &&
                        (m_codec->codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0 &&
                        (m_nalLengthSize >= 0 || par->video_delay == 0);
    return m_packet && m_codec;
}

// A packet no other picture refers to, which need not reach the decoder at all.
bool FrameGrabber::isDisposable(const AVPacket* packet) const {
    return (packet->flags & AV_PKT_FLAG_DISPOSABLE) != 0 ||
           (m_nalLengthSize >= 0 &&
            isNonReferenceH264(packet->data, static_cast<std::size_t>(std::max(0, packet->size)),
                               m_nalLengthSize));
}

// A decoder for the video stream. Slice threads cost nothing; frame threads delay the first
// picture after every seek by a frame each and pay off only over long runs of pictures.
av::CodecContext FrameGrabber::openCodec(bool frameThreads) const {
    const AVCodecParameters* par = m_stream->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    av::CodecContext codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), par) < 0) {
        return {};
    }
    codec->pkt_timebase = m_stream->time_base;
    codec->thread_count = m_threads;
    codec->thread_type = frameThreads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    codec->max_pixels = kMaxPixels;
    if (const int rc = avcodec_open2(codec.get(), decoder, nullptr); rc < 0) {
        qCDebug(lcVideo) << "cannot decode" << m_element << av::errorText(rc);
        return {};
    }
    return codec;
}

// Decodes the next run of pictures, which starts from a seek, with frame threads or without;
// the decoder not chosen is kept for later runs.
void FrameGrabber::chooseDecoder(bool frameThreads) {
    if (frameThreads == m_frameThreaded || (frameThreads && !m_frameThreadsPay)) {
        return;
    }
    if (!m_otherCodec) {
        m_otherCodec = openCodec(frameThreads);
        if (!m_otherCodec) {
            return;
        }
    }
    std::swap(m_codec, m_otherCodec);
    m_frameThreaded = frameThreads;
    m_canContinue = false;
}

int FrameGrabber::readVideoPacket(AVPacket* packet) {
    for (;;) {
        av_packet_unref(packet);
        const int rc = av_read_frame(m_input->format.get(), packet);
        if (rc < 0) {
            return rc;
        }
        if (packet->stream_index == m_stream->index) {
            return 0;
        }
    }
}

// Feeds one packet (null at the end of the file) to the decoder while the first picture has
// not come out; true once it has.
bool FrameGrabber::firstPicture(AVPacket* packet, av::Frame& picture) {
    if (avcodec_send_packet(m_codec.get(), packet) < 0 && packet == nullptr) {
        return false;
    }
    av::Frame frame(av_frame_alloc());
    if (frame && avcodec_receive_frame(m_codec.get(), frame.get()) >= 0) {
        picture = std::move(frame);
        return true;
    }
    return false;
}

// The packet facts from the container's index, where it lists every packet of the stream and
// its times can be trusted to be the packets' own; the file is read only up to its first
// picture, so opening a long video costs no more than opening a short one. Otherwise nothing,
// and the demuxer is back at the start for a scan.
std::optional<PacketFacts> FrameGrabber::indexFacts() {
    const IndexKind kind = indexKind(m_input->format->iformat);
    const int entries = avformat_index_get_entries_count(m_stream);
    if (kind == IndexKind::None || entries <= 0 || m_stream->nb_frames <= 0) {
        return std::nullopt;
    }
    // A file cut short (an interrupted copy or recording) keeps an index of what is gone.
    const int64_t fileSize = avio_size(m_input->io.get());
    PacketFacts facts;
    std::vector<int64_t> stored; // times of the entries that hold data, discarded ones too
    std::vector<int64_t> dts;    // times of the pictures
    int64_t last = INT64_MIN;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(m_stream, i);
        if (entry == nullptr || entry->timestamp == AV_NOPTS_VALUE || entry->timestamp <= last ||
            entry->pos < 0 || fileSize < 0 || entry->pos + entry->size > fileSize) {
            return std::nullopt;
        }
        last = entry->timestamp;
        if (entry->size <= 0) {
            continue;
        }
        stored.push_back(entry->timestamp);
        if ((entry->flags & AVINDEX_DISCARD_FRAME) != 0) {
            continue;
        }
        dts.push_back(entry->timestamp);
        if ((entry->flags & AVINDEX_KEYFRAME) != 0) {
            facts.keyTimes.push_back(entry->timestamp);
        }
    }
    // A sample table counts its samples; an AVI header counts frames, empty ones included, and
    // an index that stops short of them was cut off.
    const bool whole = kind == IndexKind::SampleTable ? entries == m_stream->nb_frames
                                                      : last + 1 == m_stream->nb_frames;
    if (!whole || dts.empty()) {
        return std::nullopt;
    }

    // The first picture, decoded from the start, and the stamps of the packets it took.
    struct Stamp {
        int64_t pts;
        int64_t dts;
    };
    std::vector<Stamp> read;
    AVPacket* pkt = m_packet.get();
    while (!facts.first && std::ssize(read) < kMaxPacketsWithoutPicture) {
        if (readVideoPacket(pkt) < 0) {
            firstPicture(nullptr, facts.first);
            break;
        }
        if (pkt->size > 0) {
            read.push_back({pkt->pts, pkt->dts});
        }
        firstPicture(pkt, facts.first);
    }
    av_packet_unref(pkt);

    // The index's times must be the packets' own decoding times, and presentation times must
    // follow from them: equal where nothing is reordered, one constant step later where the
    // pictures come at a constant rate.
    bool trusted = facts.first && !read.empty() && read.size() <= stored.size();
    for (size_t i = 0; trusted && i < read.size(); ++i) {
        trusted = read[i].dts == stored[i];
    }
    const bool inOrder =
        m_stream->codecpar->video_delay == 0 &&
        std::all_of(read.begin(), read.end(), [](const Stamp& s) { return s.pts == s.dts; });
    int64_t shift = 0;
    if (trusted && !inOrder) {
        if (kind == IndexKind::AviIndex) {
            // AVI stores no presentation times; frames follow the clock.
            facts.allHavePts = false;
        } else {
            const int64_t step = dts.size() > 1 ? dts[1] - dts[0] : 1;
            for (size_t i = 1; trusted && i < dts.size(); ++i) {
                trusted = dts[i] - dts[i - 1] == step;
            }
            shift = facts.first->best_effort_timestamp - dts.front();
            trusted = trusted && step > 0 && facts.first->best_effort_timestamp != AV_NOPTS_VALUE &&
                      shift % step == 0;
            for (const Stamp& s : read) {
                trusted = trusted &&
                          (s.pts == AV_NOPTS_VALUE || (s.pts - shift - dts.front()) % step == 0);
            }
        }
    }
    qCDebug(lcVideo) << m_element << (trusted ? "measured by its index" : "needs a packet scan");
    if (!trusted) {
        // Back to the start for a scan: opened anew, as some demuxers cannot seek to byte 0.
        if (!openDecoder()) {
            m_input.reset();
            m_stream = nullptr;
        }
        return std::nullopt;
    }
    facts.count = static_cast<int64_t>(dts.size());
    facts.complete = true;
    if (facts.allHavePts) {
        facts.pts = std::move(dts);
        for (int64_t& t : facts.pts) {
            t += shift;
        }
    }
    for (int64_t& t : facts.keyTimes) {
        t += shift;
    }
    return facts;
}

// Reads every packet of the video stream once, without decoding, to count the pictures and
// learn their times. The first picture is decoded on the way, from the file's start: no seek
// is trusted to find the start exactly.
PacketFacts FrameGrabber::scanPackets() {
    PacketFacts facts;
    AVPacket* pkt = m_packet.get();
    int triesLeft = kMaxPacketsWithoutPicture;
    for (;;) {
        const int rc = readVideoPacket(pkt);
        if (rc == AVERROR_EOF) {
            facts.complete = true;
            if (!facts.first && triesLeft > 0) {
                firstPicture(nullptr, facts.first);
            }
            break;
        }
        if (rc < 0) {
            // A read error half-way or the deadline: what was read so far stays a guess.
            qCDebug(lcVideo) << "packet scan stopped:" << av::errorText(rc);
            break;
        }
        if (!facts.first && triesLeft > 0) {
            --triesLeft;
            firstPicture(pkt, facts.first);
        }
        if (pkt->size <= 0 || (pkt->flags & AV_PKT_FLAG_DISCARD) != 0) {
            continue;
        }
        ++facts.count;
        if (pkt->pts == AV_NOPTS_VALUE) {
            facts.allHavePts = false;
        } else {
            facts.pts.push_back(pkt->pts);
        }
        if ((pkt->flags & AV_PKT_FLAG_KEY) != 0) {
            facts.keyTimes.push_back(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts);
        }
    }
    av_packet_unref(pkt);
    return facts;
}

bool FrameGrabber::buildModel(PacketFacts facts) {
    if (!facts.first) {
        return false;
    }
    m_model.timeBase = m_stream->time_base;
    m_keyTimes = facts.keyTimes;
    std::sort(m_keyTimes.begin(), m_keyTimes.end());

    AVRational rate = av_guess_frame_rate(m_input->format.get(), m_stream, nullptr);
    if (rate.num <= 0 || rate.den <= 0) {
        rate = m_stream->avg_frame_rate;
    }
    const bool rateKnown = rate.num > 0 && rate.den > 0;
    if (rateKnown) {
        m_model.ticksPerFrame = 1.0 / (av_q2d(rate) * av_q2d(m_stream->time_base));
    }

    std::vector<int64_t> times = facts.pts;
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const int64_t counted = static_cast<int64_t>(times.size());
    const int64_t declared = m_stream->nb_frames;
    // A container that counts more frames than it stores pictures (empty AVI chunks) numbers
    // frames by the clock, not by pictures.
    const bool gaps = rateKnown && declared > facts.count;

    if (hasNoTimestamps(m_input->format->iformat)) {
        m_model.sequential = true;
        if (facts.complete && facts.count > 0) {
            m_model.length = facts.count;
        } else if (rateKnown && m_stream->duration != AV_NOPTS_VALUE) {
            m_model.length = std::llround(static_cast<double>(m_stream->duration) *
                                          av_q2d(m_stream->time_base) * av_q2d(rate));
        }
    } else if (facts.complete && facts.allHavePts && counted > 0 && counted == facts.count &&
               !gaps) {
        m_model.table = true;
        m_model.times = std::move(times);
        m_model.length = counted;
    } else if (rateKnown) {
        if (declared > 0) {
            m_model.length = declared;
        } else if (facts.complete && facts.count > 0) {
            m_model.length = facts.count;
        } else {
            const double seconds =
                m_stream->duration != AV_NOPTS_VALUE
                    ? static_cast<double>(m_stream->duration) * av_q2d(m_stream->time_base)
                    : 0.0;
            m_model.length = std::llround(seconds * av_q2d(rate));
        }
    } else if (facts.complete && counted > 0 && counted == facts.count) {
        // No frame rate at all: the pictures' own times are all there is.
        m_model.table = true;
        m_model.times = std::move(times);
        m_model.length = counted;
    } else {
        return false;
    }
    if (m_model.length <= 0) {
        return false;
    }

    // The first picture fixes where frame 0 lies (its timestamp is 1, not 0, in an AVI with
    // B-frames) and proves that the stream decodes at all.
    const int64_t firstTs = facts.first->best_effort_timestamp;
    if (!m_model.table) {
        m_model.t0 = firstTs != AV_NOPTS_VALUE ? firstTs : 0;
    }
    m_picture = std::move(facts.first);
    m_current = firstTs != AV_NOPTS_VALUE ? std::max<int64_t>(0, m_model.frameOf(firstTs)) : 0;
    m_canContinue = false;
    return true;
}

void FrameGrabber::resetDecoder() {
    if (m_codec) {
        avcodec_flush_buffers(m_codec.get());
    }
    m_picture.reset();
    m_next.reset();
    m_current = -1;
    m_nextFrame = -1;
    m_drained = false;
    m_canContinue = false;
    m_firstSinceSeek = true;
    m_waitKey = true;
    m_lastTs = AV_NOPTS_VALUE;
    m_leadingBefore = AV_NOPTS_VALUE;
    m_seekKeyTime = AV_NOPTS_VALUE;
    m_decodedSinceStart = 0;
}

bool FrameGrabber::seekTo(int64_t ts) {
    resetDecoder();
    const int rc = av_seek_frame(m_input->format.get(), m_stream->index, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        qCDebug(lcVideo) << "seek to" << ts << "failed:" << av::errorText(rc);
    }
    return rc >= 0;
}

// Back to the first picture: by its timestamp, or by going back to the first byte where the
// container allows that (a program stream's timestamp search may land past its first GOP).
bool FrameGrabber::seekToStart(bool byBytes) {
    if (!byBytes) {
        return seekTo(m_model.timeOf(0)) || seekTo(INT64_MIN / 2);
    }
    AVFormatContext* ctx = m_input->format.get();
    if ((ctx->iformat->flags & AVFMT_NO_BYTE_SEEK) != 0) {
        return false;
    }
    resetDecoder();
    return av_seek_frame(ctx, m_stream->index, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) >= 0;
}

// Looks at one decoded picture while searching for target.
Outcome FrameGrabber::takePicture(AVFrame* frame, int64_t target) {
    if (m_model.sequential) {
        m_firstSinceSeek = false;
        return placePicture(frame, m_decodedSinceStart++, target);
    }
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE || (m_lastTs != AV_NOPTS_VALUE && ts <= m_lastTs)) {
        // The picture drained at the end of a file may carry no time: it follows the last one.
        if (m_lastTs == AV_NOPTS_VALUE) {
            return Outcome::NoPicture;
        }
        ts = m_model.timeOf(m_model.frameOf(m_lastTs) + 1);
        if (ts <= m_lastTs) {
            ts = m_lastTs + 1;
        }
    }
    if (m_leadingBefore != AV_NOPTS_VALUE && ts < m_leadingBefore) {
        // A leading picture of an open GOP: its references lie before the seek point.
        return Outcome::NoPicture;
    }
    m_lastTs = ts;
    const int64_t number = m_model.frameOf(ts);

    if (m_firstSinceSeek) {
        m_firstSinceSeek = false;
        const int64_t lag = m_seekKeyTime != AV_NOPTS_VALUE ? ts - m_seekKeyTime : 0;
        if (lag > m_keyLag && lag <= av_rescale_q(1, AVRational{1, 1}, m_model.timeBase)) {
            m_keyLag = lag;
        }
        if (number > target) {
            return Outcome::Overshot;
        }
        if (mayStandIn(number, target)) {
            m_picture.reset(av_frame_clone(frame));
            m_current = number;
            return Outcome::Found;
        }
    }
    return placePicture(frame, number, target);
}

// With exact seeking off, whether the picture of an earlier frame may be shown for target.
bool FrameGrabber::mayStandIn(int64_t frame, int64_t target) const {
    return !m_exact && (target - frame) * 100 <= kNonExactPercent * m_model.length;
}

// Keeps a picture of frame number: the one shown at target so far, or the first one after it.
Outcome FrameGrabber::placePicture(AVFrame* frame, int64_t number, int64_t target) {
    if (number <= target) {
        m_picture.reset(av_frame_clone(frame));
        m_current = number;
        return number == target ? Outcome::Found : Outcome::NoPicture;
    }
    m_next.reset(av_frame_clone(frame));
    m_nextFrame = number;
    return Outcome::Found;
}

// Decodes on until the picture for target is known. NoPicture: the file ended before any
// picture at or before target came out.
Outcome FrameGrabber::decodeForward(int64_t target) {
    AVCodecContext* codec = m_codec.get();
    AVPacket* pkt = m_packet.get();
    av::Frame frame(av_frame_alloc());
    if (!frame) {
        return Outcome::Failed;
    }
    m_canContinue = true;

    if (m_next) {
        // The picture after the last one is decoded already.
        if (m_nextFrame > target) {
            return m_picture ? Outcome::Found : Outcome::Overshot;
        }
        m_picture = std::move(m_next);
        m_current = m_nextFrame;
        m_nextFrame = -1;
        if (m_current == target) {
            return Outcome::Found;
        }
    }

    int withoutPicture = 0;
    // Skipped pictures never come out, so a stream whose pictures are counted skips none.
    const bool mayskip = target > kSkipMarginFrames && !m_model.sequential;
    const int64_t skipBefore = mayskip ? m_model.timeOf(target - kSkipMarginFrames) : 0;
    while (!m_drained) {
        if (m_deadline.passed() || ++withoutPicture > kMaxPacketsWithoutPicture) {
            m_canContinue = false;
            return Outcome::Failed;
        }
        int rc = readVideoPacket(pkt);
        if (rc == AVERROR_EOF) {
            m_drained = true;
            rc = avcodec_send_packet(codec, nullptr);
        } else if (rc < 0) {
            m_canContinue = false;
            return Outcome::Failed;
        } else {
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            if (m_waitKey && !key) {
                continue;
            }
            // Pictures well before the target only need decoding where others refer to them.
            const int64_t when = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (m_waitKey) {
                m_waitKey = false;
                m_leadingBefore = pkt->pts;
                m_seekKeyTime = when;
            }
            const bool early = mayskip && when != AV_NOPTS_VALUE && when < skipBefore && !key;
            if (early && isDisposable(pkt)) {
                av_packet_unref(pkt);
                continue;
            }
            // With frame threads a skipped picture still waits for its thread's turn, so there
            // the decoder's own skipping would hold every other picture up.
            codec->skip_frame = early && !m_frameThreaded ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            rc = avcodec_send_packet(codec, pkt);
            av_packet_unref(pkt);
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                // A damaged packet: the decoder goes on with the next one.
                continue;
            }
        }
        for (;;) {
            rc = avcodec_receive_frame(codec, frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                break;
            }
            if (rc < 0) {
                break;
            }
            withoutPicture = 0;
            const Outcome outcome = takePicture(frame.get(), target);
            av_frame_unref(frame.get());
            if (outcome != Outcome::NoPicture) {
                return outcome;
            }
        }
    }
    m_canContinue = false;
    return m_picture ? Outcome::Found : Outcome::NoPicture;
}

bool FrameGrabber::grab(int64_t target) {
    m_deadline.start(kCommandDeadline);
    if (!m_input || !m_codec) {
        // A reopen failed (the file went away): nothing more to grab.
        return false;
    }
    target = std::clamp<int64_t>(target, 0, m_model.length - 1);
    if (m_picture && m_current == target) {
        return true;
    }
    if (m_picture && m_current < target && m_next && m_nextFrame > target) {
        // No picture of its own between these two: the earlier one is still showing.
        return true;
    }
    if (m_picture && m_current < target && m_drained && !m_next) {
        // Decoded to the end: the last picture stays on.
        return true;
    }

    // Decode on from the last picture when no keyframe lies between it and the target.
    if (m_model.sequential) {
        if (!(m_picture && m_canContinue && m_current < target)) {
            // Opened anew: a byte seek to the start leaves such demuxers' made-up times and
            // parser state out of step with a fresh read.
            resetDecoder();
            if (!openDecoder()) {
                return false;
            }
            chooseDecoder(target > kLongRunFrames);
            m_waitKey = false;
        }
        return decodeForward(target) == Outcome::Found;
    }

    // The run of pictures a seek would decode: from the keyframe at or before the target.
    const int64_t targetTs = m_model.timeOf(target);
    const int64_t seekTs = targetTs - m_keyLag;
    const auto keyAfter = std::upper_bound(m_keyTimes.begin(), m_keyTimes.end(), seekTs);
    const int64_t keyFrame =
        keyAfter == m_keyTimes.begin()
            ? 0
            : std::max<int64_t>(0, m_model.frameOf(*(keyAfter - 1) + m_keyLag));
    const int64_t fromKey = target - keyFrame;
    const bool keyStandsIn = mayStandIn(keyFrame, target);
    const bool longRun = !keyStandsIn && fromKey > kLongRunFrames;

    if (m_picture && m_canContinue && m_current < target) {
        const int64_t from = m_model.timeOf(m_current);
        const auto key = std::upper_bound(m_keyTimes.begin(), m_keyTimes.end(), from - m_keyLag);
        const bool keyBetween = key != m_keyTimes.end() && *key <= seekTs;
        // Without frame threads, decoding on only beats a seek that gets them when the run
        // ahead is well shorter than the run from the keyframe.
        const int64_t ahead = target - m_current;
        const bool threadsWorthASeek =
            longRun && !m_frameThreaded && m_frameThreadsPay && 2 * ahead > fromKey;
        if (ahead <= kForwardFrames || (!keyBetween && !threadsWorthASeek)) {
            const Outcome outcome = decodeForward(target);
            if (outcome == Outcome::Found) {
                return true;
            }
            if (outcome == Outcome::Failed && m_deadline.passed()) {
                return false;
            }
        }
    }

    // Seek to the target's time; when that lands after the target (or at the end of the file
    // with nothing to show), from further and further back, and last from the very start.
    chooseDecoder(longRun);
    const int64_t second =
        std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, m_model.timeBase));
    int64_t back = 0;
    for (int attempt = 0; attempt < kSeekRetries + 2; ++attempt) {
        if (m_deadline.passed()) {
            return false;
        }
        bool sought = false;
        if (attempt < kSeekRetries) {
            sought = seekTs - back > m_model.timeOf(0) && seekTo(seekTs - back);
            back = back == 0 ? second : back * 2;
        } else {
            sought = seekToStart(attempt == kSeekRetries + 1);
        }
        if (!sought) {
            continue;
        }
        const Outcome outcome = decodeForward(target);
        if (outcome == Outcome::Found) {
            return true;
        }
        if (outcome == Outcome::Failed && m_deadline.passed()) {
            return false;
        }
    }
    return false;
}

bool FrameGrabber::render() {
    if (!grab(m_position)) {
        return false;
    }
    if (m_renderedFrame == m_current && !m_rendered.isNull()) {
        return true;
    }
    const AVFrame* frame = m_picture.get();
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source =
        withoutJpegRange(static_cast<AVPixelFormat>(frame->format), fullRange);
    QImage image(m_width, m_height, QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    m_sws.reset(sws_getCachedContext(m_sws.release(), frame->width, frame->height, source, m_width,
                                     m_height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr,
                                     nullptr));
    if (!m_sws) {
        return false;
    }
    const int* coefficients = sws_getCoefficients(swsColorspace(frame));
    sws_setColorspaceDetails(m_sws.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(m_sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) <=
        0) {
        return false;
    }
    m_rendered = image;
    m_renderedFrame = m_current;
    return true;
}

std::optional<QString> FrameGrabber::execute(const MciCommand& command) {
    const QString& verb = command.verb;
    const QStringList& args = command.args;

    if (verb == u"seek") {
        if (command.is({"exactly", "on"}) || command.is({"exactly", "off"})) {
            m_exact = args[1] == u"on";
            return QString();
        }
        if (command.is({"to", "start"})) {
            m_position = 0;
            return QString();
        }
        if (command.is({"to", "end"})) {
            m_position = m_model.length;
            return QString();
        }
        if (args.size() == 2 && args[0] == u"to") {
            const auto value = parseMciNumber(args[1]);
            if (!value) {
                return std::nullopt;
            }
            m_position = std::clamp<int64_t>(fromUnits(*value), 0, m_model.length);
            return QString();
        }
        return std::nullopt;
    }
    if (verb == u"set") {
        if (command.is({"time", "format", "frames"})) {
            m_frames = true;
            return QString();
        }
        if (command.is({"time", "format", "milliseconds"}) ||
            command.is({"time", "format", "ms"})) {
            m_frames = false;
            return QString();
        }
        return std::nullopt;
    }
    if (verb == u"where" && command.is({"source"})) {
        return QStringLiteral("0 0 %1 %2").arg(m_width).arg(m_height);
    }
    if (verb == u"status") {
        if (command.is({"length"})) {
            return reply(toUnits(m_model.length));
        }
        if (command.is({"position"})) {
            return reply(toUnits(m_position));
        }
        if (command.is({"mode"})) {
            return QStringLiteral("stopped");
        }
        return std::nullopt;
    }
    if (verb == u"update" && args.size() == 2 && args[0] == u"hdc") {
        const auto handle = parseMciNumber(args[1]);
        if (!handle || !render()) {
            return std::nullopt;
        }
        const QImage& image = m_rendered;
        const bool drawn = SurfaceRegistry::instance().withSurface(*handle, [&](QImage& surface) {
            if (surface.size() == image.size() && surface.format() == image.format()) {
                surface = image;
                return;
            }
            QPainter painter(&surface);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, image);
        });
        if (!drawn) {
            return std::nullopt;
        }
        return QString();
    }
    return std::nullopt;
}

} // namespace

void setDecoderThreads(int threads) {
    g_decoderThreads = std::max(0, threads);
}

int decoderThreadsFor(int grabbersAtOnce) {
    return std::clamp(QThread::idealThreadCount() / std::max(1, grabbersAtOnce), 1,
                      kMaxDecoderThreads);
}

std::unique_ptr<MciDevice> openFrameGrabber(const MciOpenRequest& request) {
    try {
        return FrameGrabber::open(request.element);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace fw
