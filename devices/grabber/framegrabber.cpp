#include "framegrabber.h"

// The "video" device over FFmpeg, read as a short story from the command to the pixels:
//   open:   VideoInput (videoinput.h) opens the file safely and picks its video stream;
//           readContainerIndex (indexreader.h) measures it where the container lists every
//           packet, decoding the first picture on the way; elsewhere only the first picture is
//           decoded (timelinesampler.h), and the first command that needs the frames measures
//           the timeline, the same for exact and full builds: its start, its end and, where the
//           container's clock may break, the breaks (clockbreaks.h), whose parts the input then
//           joins; a program stream's last pictures are decoded for the end of the last one.
//           Only a stream without timestamps, or one whose end cannot be read, is read whole
//           (scanPackets); buildFrameIndex (frameindex.h) makes the frame model there;
//   seek:   only moves the position;
//   put:    "put video destination at X Y W H" sets where in a surface the frame goes;
//   plan:   "plan video frames N N ..." keeps the frames a strip's build will ask for;
//   update: SeekingDecoder (seekingdecoder.h) hands out the picture shown at the position,
//           PictureRenderer (picturerenderer.h) turns it into an upright image of the
//           destination's size (the display size when none was put), and the image goes into
//           the surface named by the command. Where the frames asked for exactly keep to the
//           plan and the grabber has several cores, DecodersAhead (decodersahead.h) decodes
//           them on all cores.

#include "decodersahead.h"
#include "frameindex.h"
#include "indexreader.h"
#include "picturerenderer.h"
#include "seekingdecoder.h"
#include "surfaces.h"
#include "timelinesampler.h"
#include "videofacts.h"
#include "videoinput.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace fw {

namespace {

// Opening measures the whole video stream; every other command gets a deadline of its own.
constexpr auto kOpenDeadline = std::chrono::seconds(30);
constexpr auto kCommandDeadline = std::chrono::seconds(20);
// Keyframes at least this many frames apart on average: a cell costs enough pictures to decode
// the further ones ahead.
constexpr int64_t kAheadKeyframeDistance = 48;

class FrameGrabber final : public MciDevice {
public:
    static std::unique_ptr<FrameGrabber> open(const QString& element, int decoderThreads);

    std::optional<QString> execute(const MciCommand& command) override;

private:
    explicit FrameGrabber(int decoderThreads)
        : m_decoderThreads(decoderThreads) {}
    bool init(const QString& element);
    bool measure();
    bool measureTimeline();
    bool scanPacketsFromStart();
    void adopt(FrameIndex index, av::Frame first);
    bool render();
    std::optional<Picture> pictureAhead();
    std::optional<QString> draw(qint64 handle);
    QString facts() const;

    int64_t toUnits(int64_t frame) const { return m_frames ? frame : m_index.msOf(frame); }
    int64_t fromUnits(int64_t value) const { return m_frames ? value : m_index.frameAtMs(value); }

    int m_decoderThreads;
    // The deadline goes first: the input's interrupt callback reads it until the input closes.
    Deadline m_deadline;
    std::unique_ptr<VideoInput> m_input;
    std::unique_ptr<SeekingDecoder> m_decoder;
    // Whether the stream is measured: the frame model is only there once Done.
    enum class Measured { NotYet, Done, Failed };
    Measured m_measured = Measured::NotYet;
    StreamStart m_start; // until measured: the first picture and the packets read to it
    FrameIndex m_index;
    PictureRenderer m_renderer;
    QSize m_size; // display size: sample aspect ratio applied, upright
    Orientation m_orientation = Orientation::Upright;
    QRect m_destination; // where in a surface the frame goes; empty: at (0, 0), m_size

    // Command state.
    bool m_exact = true;
    bool m_frames = false; // time format: frames, else milliseconds
    int64_t m_position = 0;

    QImage m_rendered;
    int64_t m_renderedFrame = -1;

    // Exact pictures of a strip's cells, decoded ahead on all cores.
    av::Frame m_firstPicture; // the device's first picture, which the decoders ahead start from
    bool m_mayDecodeAhead = false; // keyframes far enough apart, and cores to spare
    std::vector<int64_t> m_plan;   // the frames a strip will ask for, rising
    std::unique_ptr<DecodersAhead> m_ahead;
};

std::unique_ptr<FrameGrabber> FrameGrabber::open(const QString& element, int decoderThreads) {
    std::unique_ptr<FrameGrabber> grabber(new FrameGrabber(decoderThreads));
    if (!grabber->init(element)) {
        return nullptr;
    }
    return grabber;
}

bool FrameGrabber::init(const QString& element) {
    m_deadline.start(kOpenDeadline);
    m_input = VideoInput::open(element, m_deadline);
    if (!m_input) {
        return false;
    }
    m_decoder = std::make_unique<SeekingDecoder>(*m_input, m_deadline, m_decoderThreads);
    if (!m_decoder->ok()) {
        return false;
    }
    m_orientation = orientationOf(m_input->displayMatrix());
    m_size = m_input->displaySize();
    if (swapsSides(m_orientation)) {
        m_size.transpose();
    }
    const auto decodeFirst = [this](AVPacket* packet, av::Frame& picture) {
        return m_decoder->firstPicture(packet, picture);
    };
    if (std::optional<MeasuredStream> measured = readContainerIndex(*m_input, decodeFirst)) {
        const int64_t firstTs = measured->first->best_effort_timestamp;
        auto index =
            buildFrameIndex(measured->facts, streamFacts(*m_input),
                            firstTs != AV_NOPTS_VALUE ? std::optional(firstTs) : std::nullopt);
        if (!index) {
            return false;
        }
        adopt(std::move(*index), std::move(measured->first));
        m_measured = Measured::Done;
        return true;
    }
    if (m_input->indexKind() != IndexKind::None) {
        // An index cut short or not to be trusted: its duration and rate are not either. Back
        // to the start for a scan, opened anew, as some demuxers cannot seek to byte 0.
        m_measured = Measured::Done;
        return m_input->reopen() && m_decoder->restart() && scanPacketsFromStart();
    }
    // Nothing was read yet. The rest waits for the first command that needs to know the frames.
    m_start = readStreamStart(*m_input, decodeFirst);
    return m_start.first != nullptr;
}

// The frame model, the same for exact and full builds: where the container lists no packets, the
// start, the end and, where its clock may break, the breaks (timelinesampler.h).
bool FrameGrabber::measure() {
    if (m_measured != Measured::NotYet) {
        return m_measured == Measured::Done;
    }
    m_deadline.start(kOpenDeadline);
    m_ahead.reset();
    m_measured = measureTimeline() ? Measured::Done : Measured::Failed;
    m_start = {};
    return m_measured == Measured::Done;
}

bool FrameGrabber::measureTimeline() {
    const int64_t firstTs = m_start.first->best_effort_timestamp;
    if (firstTs != AV_NOPTS_VALUE) {
        if (auto index =
                fw::measureTimeline(*m_input, streamFacts(*m_input), firstTs, m_start.window)) {
            adopt(std::move(*index), std::move(m_start.first));
            if (m_index.endGuessed) {
                // The last pictures' packets lack times of their own: decoded, they have them,
                // and the last one's duration.
                if (const std::optional<int64_t> end = m_decoder->endOfLastPicture()) {
                    const int64_t length = std::llround(static_cast<double>(*end - m_index.t0) /
                                                        m_index.ticksPerFrame);
                    if (length > 0) {
                        m_index.length = length;
                        m_position = std::clamp<int64_t>(m_position, 0, m_index.length);
                    }
                }
            }
            return true;
        }
    }
    // No frame rate, or the end could not be read: every packet is read.
    return m_input->reopen() && m_decoder->restart() && scanPacketsFromStart();
}

bool FrameGrabber::scanPacketsFromStart() {
    MeasuredStream measured = scanPackets(*m_input, [this](AVPacket* packet, av::Frame& picture) {
        return m_decoder->firstPicture(packet, picture);
    });
    if (!measured.first) {
        return false;
    }
    const int64_t firstTs = measured.first->best_effort_timestamp;
    auto index = buildFrameIndex(measured.facts, streamFacts(*m_input),
                                 firstTs != AV_NOPTS_VALUE ? std::optional(firstTs) : std::nullopt);
    if (!index) {
        return false;
    }
    adopt(std::move(*index), std::move(measured.first));
    return true;
}

// From here on frames are numbered by index; first is the file's first picture.
void FrameGrabber::adopt(FrameIndex index, av::Frame first) {
    m_index = std::move(index);
    m_position = std::clamp<int64_t>(m_position, 0, m_index.length);
    m_renderedFrame = -1;
    const int64_t keySpacingFrames =
        m_index.keysComplete
            ? (m_index.keyTimes.empty()
                   ? 0
                   : m_index.length / static_cast<int64_t>(m_index.keyTimes.size()))
            : static_cast<int64_t>(static_cast<double>(m_index.keySpacing) / m_index.ticksPerFrame);
    m_mayDecodeAhead =
        m_decoderThreads >= 2 && !m_index.sequential && keySpacingFrames >= kAheadKeyframeDistance;
    m_firstPicture.reset();
    if (m_mayDecodeAhead) {
        m_firstPicture.reset(av_frame_clone(first.get()));
        m_mayDecodeAhead = m_firstPicture != nullptr;
    }
    m_decoder->start(m_index, std::move(first));
}

bool FrameGrabber::render() {
    m_deadline.start(kCommandDeadline);
    const std::optional<Picture> ahead = pictureAhead();
    const AVFrame* picture = ahead ? ahead->frame.get() : m_decoder->pictureAt(m_position, m_exact);
    if (picture == nullptr) {
        return false;
    }
    const int64_t shown = ahead ? ahead->shownFrom : m_decoder->currentFrame();
    const QSize size = m_destination.isEmpty() ? m_size : m_destination.size();
    if (m_renderedFrame == shown && m_rendered.size() == size) {
        return true;
    }
    QImage image = m_renderer.render(picture, size, m_orientation);
    if (image.isNull()) {
        return false;
    }
    m_rendered = std::move(image);
    m_renderedFrame = shown;
    return true;
}

// A strip's build tells its cells first ("plan video frames ..."). Asked for the first of
// them exactly, this decoder draws it, and decoders on threads of their own, one a core and each
// single-threaded (they skip what no other picture refers to, which frame threads cannot), take
// the runs of the others after the run of the second, which stays this decoder's (DecodersAhead
// gives the first run of its cells to its caller, which stands where it drew the cell before).
// A request off the plan ends it for this open; without a plan every picture is decoded here,
// on demand.
std::optional<Picture> FrameGrabber::pictureAhead() {
    if (m_ahead && m_exact && m_ahead->holds(m_position)) {
        return m_ahead->take(m_position);
    }
    if (m_ahead) {
        m_ahead.reset(); // the requests left the plan
        return std::nullopt;
    }
    if (!m_exact || m_plan.empty() || !m_mayDecodeAhead) {
        return std::nullopt;
    }
    std::vector<int64_t> plan = std::move(m_plan);
    m_plan.clear();
    if (m_position != plan.front()) {
        return std::nullopt;
    }
    std::vector<int64_t> cells(plan.begin() + 1, plan.end());
    // One run alone is decoded faster here, with this decoder's threads.
    if (DecodersAhead::runStarts(cells, m_index).size() >= 2) {
        try {
            m_ahead = std::make_unique<DecodersAhead>(*m_input, m_index, m_firstPicture.get(),
                                                      std::move(cells), m_decoderThreads);
        } catch (const std::exception&) {
            // No thread to be had: this decoder draws them all.
        }
    }
    return std::nullopt;
}

std::optional<QString> FrameGrabber::draw(qint64 handle) {
    if (!render()) {
        return std::nullopt;
    }
    const QImage& image = m_rendered;
    const QPoint at = m_destination.isEmpty() ? QPoint(0, 0) : m_destination.topLeft();
    const bool drawn = SurfaceRegistry::instance().withSurface(handle, [&](QImage& surface) {
        if (at == QPoint(0, 0) && surface.size() == image.size() &&
            surface.format() == image.format()) {
            surface = image;
            return;
        }
        QPainter painter(&surface);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(at, image);
    });
    return drawn ? std::optional(QString()) : std::nullopt;
}

// "status video facts": what a catalogue says of the video, from what opening and measuring it
// found; nothing is read for it.
QString FrameGrabber::facts() const {
    VideoFacts facts;
    facts.durationMs = m_index.lengthMs();
    facts.width = m_size.width();
    facts.height = m_size.height();
    const AVRational rate = m_input->frameRate();
    if (rate.num > 0 && rate.den > 0) {
        facts.rateNum = rate.num;
        facts.rateDen = rate.den;
    }
    facts.codec = QString::fromLatin1(avcodec_get_name(m_input->parameters()->codec_id));
    return videoFactsReply(facts);
}

std::optional<QString> FrameGrabber::execute(const MciCommand& command) {
    const QString& verb = command.verb;
    const QStringList& args = command.args;

    if (verb == u"seek") {
        if (command.is({"exactly", "on"}) || command.is({"exactly", "off"})) {
            m_exact = args[1] == u"on";
            return QString();
        }
        if (!measure()) {
            return std::nullopt;
        }
        if (command.is({"to", "start"})) {
            m_position = 0;
            return QString();
        }
        if (command.is({"to", "end"})) {
            m_position = m_index.length;
            return QString();
        }
        if (args.size() == 2 && args[0] == u"to") {
            const auto value = parseMciNumber(args[1]);
            if (!value) {
                return std::nullopt;
            }
            m_position = std::clamp<int64_t>(fromUnits(*value), 0, m_index.length);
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
    if (verb == u"put" && args.size() == 6 && args[1] == u"at" &&
        (args[0] == u"destination" || args[0] == u"window")) {
        int values[4] = {};
        for (int i = 0; i < 4; ++i) {
            const auto value = parseMciNumber(args[2 + i]);
            if (!value || *value < 0 || *value > kMaxPixels) {
                return std::nullopt;
            }
            values[i] = static_cast<int>(*value);
        }
        // The frame is drawn into the destination, scaled to its size; a window has none.
        if (args[0] == u"destination") {
            m_destination = QRect(values[0], values[1], values[2], values[3]);
        }
        return QString();
    }
    if (verb == u"plan") {
        // "plan video frames N N ...": the frames about to be asked for, rising.
        if (args.size() < 2 || args[0] != u"frames") {
            return std::nullopt;
        }
        std::vector<int64_t> plan;
        for (qsizetype i = 1; i < args.size(); ++i) {
            const auto frame = parseMciNumber(args[i]);
            if (!frame || *frame < 0 || (!plan.empty() && *frame <= plan.back())) {
                return std::nullopt;
            }
            plan.push_back(*frame);
        }
        m_plan = std::move(plan);
        m_ahead.reset();
        return QString();
    }
    if (verb == u"where" && command.is({"source"})) {
        return QStringLiteral("0 0 %1 %2").arg(m_size.width()).arg(m_size.height());
    }
    if (verb == u"status") {
        if (!command.is({"mode"}) && !measure()) {
            return std::nullopt;
        }
        if (command.is({"length"})) {
            return QString::number(toUnits(m_index.length));
        }
        if (command.is({"position"})) {
            return QString::number(toUnits(m_position));
        }
        if (command.is({"mode"})) {
            return QStringLiteral("stopped");
        }
        if (command.is({"facts"})) {
            return facts();
        }
        return std::nullopt;
    }
    if (verb == u"update" && args.size() == 2 && args[0] == u"hdc") {
        const auto handle = parseMciNumber(args[1]);
        return handle && measure() ? draw(*handle) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<MciDevice> openFrameGrabber(const MciOpenRequest& request) {
    try {
        return FrameGrabber::open(request.element, request.decoderThreads > 0
                                                       ? request.decoderThreads
                                                       : decoderThreadsFor(1));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace fw
