#include "playbackdevice.h"

#include "filenames.h"

#include "hdrdisplay.h"
#include "soundoutput.h"
#include "videowindow.h"
#include "windowregistry.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <chrono>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <clocale>
#include <cmath>
#include <optional>

namespace fw {

namespace {

Q_LOGGING_CATEGORY(lcPlayback, "framewick.playback", QtWarningMsg)

using Clock = std::chrono::steady_clock;

// mpv loads asynchronously; "open" waits this long for the file and its first picture.
constexpr auto kOpenDeadline = std::chrono::seconds(10);
// Exact seeks in program streams land late unless the demuxer seeks this much further back.
constexpr const char* kSeekDemuxerOffset = "1";
// The command set's volume scale: "setaudio video volume to N" takes 0 to this.
constexpr qint64 kMciFullVolume = 1000;
// A step is a picture decoded each: a larger count is a mistake, not a wish to wait.
constexpr qint64 kMostFramesStepped = 100;

struct MpvDeleter {
    void operator()(mpv_handle* handle) const { mpv_terminate_destroy(handle); }
};
struct RenderContextDeleter {
    void operator()(mpv_render_context* context) const { mpv_render_context_free(context); }
};

// mpv's decoder, demuxer and audio threads allocate in malloc arenas of their own, and each
// open starts new threads: what they free stays in those arenas' pages. Without handing it back
// at every close, and without a bound on the arenas, fifty opens and closes left the process
// over 100 MB bigger.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

class MpvPlayback final : public MciDevice {
public:
    static std::unique_ptr<MpvPlayback> open(const MciOpenRequest& request);
    ~MpvPlayback() override;

    std::optional<QString> execute(const MciCommand& command) override;

private:
    MpvPlayback() = default;
    bool start(const QByteArray& path, QWidget* parent);
    bool waitForPicture();
    QByteArray uprightFilter() const;
    void drainEvents();
    std::optional<HdrTransfer> hdrTransfer() const;

    bool flag(const char* name) const;
    double number(const char* name, double fallback) const;
    qint64 integer(const char* name) const;
    void setPaused(bool paused);
    bool seekMs(qint64 ms);
    qint64 lengthMs() const;
    bool step(const QStringList& args);
    bool setAudio(const MciCommand& command);

    std::unique_ptr<mpv_handle, MpvDeleter> m_mpv;
    // Freed before the handle: the other order aborts.
    std::unique_ptr<mpv_render_context, RenderContextDeleter> m_render;
    QPointer<VideoWindow> m_window;
    bool m_started = false; // played or paused since the open
    bool m_hasVideo = false;
};

std::unique_ptr<MpvPlayback> MpvPlayback::open(const MciOpenRequest& request) {
    if (!request.child || !request.parent) {
        return nullptr;
    }
    QWidget* parent = WindowRegistry::find(*request.parent);
    const QByteArray path = absoluteNameBytes(request.element);
    if (parent == nullptr || !isRegularFileAt(path)) {
        return nullptr;
    }
    std::unique_ptr<MpvPlayback> device(new MpvPlayback());
    if (!device->start(path, parent)) {
        return nullptr;
    }
    return device;
}

bool MpvPlayback::start(const QByteArray& path, QWidget* parent) {
    // mpv parses numbers with the C library, and refuses to start under a locale whose decimal
    // separator is not ".".
    std::setlocale(LC_NUMERIC, "C");
    m_mpv.reset(mpv_create());
    if (!m_mpv) {
        return false;
    }
    mpv_handle* mpv = m_mpv.get();
    const std::pair<const char*, QByteArray> options[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"msg-level", "all=no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"vo", "libmpv"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"keepaspect", "no"},
        {"sid", "no"},
        {"audio-display", "no"},
        {"hr-seek", "yes"},
        // The software renderer cannot rotate (it asserts on a rotated picture and ends the
        // program): mpv leaves rotation alone, and a filter turns the picture upright.
        {"video-rotate", "no"},
        {"hr-seek-demuxer-offset", kSeekDemuxerOffset},
        {"load-unsafe-playlists", "no"},
        // The name the desktop's mixer shows for our sound.
        {"audio-client-name", "Framewick"},
        // libswscale converts YUV to RGB and leaves the transfer alone: an HDR picture arrives
        // still coded, where zimg would clip it to SDR white.
        {"sws-allow-zimg", "no"},
        // Frames are handed over when they are due: a render never waits for its time on the
        // window's thread, which has a tone-mapped HDR picture to make meanwhile.
        {"video-timing-offset", "0"},
    };
    for (const auto& [name, value] : options) {
        mpv_set_option_string(mpv, name, value.constData());
    }
    mpv_set_option_string(mpv, "ao", audioOutputs().constData());
    if (mpv_initialize(mpv) < 0) {
        return false;
    }

    m_window = new VideoWindow(parent);
    m_window->hide();
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* render = nullptr;
    if (mpv_render_context_create(&render, mpv, params) < 0) {
        return false;
    }
    m_render.reset(render);
    m_window->setRenderContext(render);
    mpv_render_context_set_update_callback(render, &VideoWindow::onUpdate, m_window.data());

    // The path goes as an argument of its own, never inside a command string, as its bytes.
    const char* command[] = {"loadfile", path.constData(), nullptr};
    if (mpv_command(mpv, command) < 0) {
        return false;
    }
    return waitForPicture();
}

// Until the file has loaded and, where it has a video track, its first picture is configured.
bool MpvPlayback::waitForPicture() {
    const auto deadline = Clock::now() + kOpenDeadline;
    bool loaded = false;
    bool turnsSides = false;
    while (Clock::now() < deadline) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        const mpv_event* event = mpv_wait_event(m_mpv.get(), std::max(left, 0.0));
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            loaded = true;
            m_hasVideo = integer("vid") > 0;
            if (!m_hasVideo) {
                return true;
            }
            if (!uprightFilter().isEmpty()) {
                const QByteArray filter = uprightFilter();
                const char* command[] = {"vf", "set", filter.constData(), nullptr};
                mpv_command(m_mpv.get(), command);
                turnsSides = filter.contains("transpose");
                break;
            }
            if (integer("video-out-params/dw") > 0) {
                m_window->setHdr(hdrTransfer());
                return true;
            }
            break;
        case MPV_EVENT_VIDEO_RECONFIG:
            // A quarter turn shows once the output's sides are the decoded picture's swapped: a
            // reconfiguration from before the filter took hold does not count.
            if (loaded && integer("video-out-params/dw") > 0 &&
                (!turnsSides || (integer("video-out-params/dw") > integer("video-out-params/dh")) !=
                                    (integer("video-params/dw") > integer("video-params/dh")))) {
                m_window->setHdr(hdrTransfer());
                return true;
            }
            break;
        case MPV_EVENT_END_FILE:
            return false;
        case MPV_EVENT_SHUTDOWN:
            return false;
        default:
            break;
        }
    }
    qCDebug(lcPlayback) << "the file did not load in time";
    return false;
}

MpvPlayback::~MpvPlayback() {
    if (m_window) {
        m_window->forget();
        m_window->setRenderContext(nullptr);
    }
    if (m_render) {
        mpv_render_context_set_update_callback(m_render.get(), nullptr, nullptr);
    }
    m_render.reset();
    m_mpv.reset();
    delete m_window.data();
    releaseFreedMemory();
}

// The filter that shows the video track upright: its stream's display rotation (clockwise, in
// degrees) undone by turning the picture. Empty for an upright track.
QByteArray MpvPlayback::uprightFilter() const {
    const qint64 rotation = ((integer("current-tracks/video/demux-rotation") % 360) + 360) % 360;
    switch (rotation) {
    case 90:
        return "lavfi=[transpose=clock]";
    case 180:
        return "lavfi=[hflip,vflip]";
    case 270:
        return "lavfi=[transpose=cclock]";
    default:
        return {};
    }
}

// The stream's HDR transfer, where it has one.
std::optional<HdrTransfer> MpvPlayback::hdrTransfer() const {
    char* gamma = mpv_get_property_string(m_mpv.get(), "video-params/gamma");
    if (gamma == nullptr) {
        return std::nullopt;
    }
    const QByteArray name(gamma);
    mpv_free(gamma);
    if (name == "pq") {
        return HdrTransfer::Pq;
    }
    if (name == "hlg") {
        return HdrTransfer::Hlg;
    }
    return std::nullopt;
}

void MpvPlayback::drainEvents() {
    while (mpv_wait_event(m_mpv.get(), 0)->event_id != MPV_EVENT_NONE) {
    }
}

bool MpvPlayback::flag(const char* name) const {
    int value = 0;
    return mpv_get_property(m_mpv.get(), name, MPV_FORMAT_FLAG, &value) >= 0 && value != 0;
}

double MpvPlayback::number(const char* name, double fallback) const {
    double value = 0;
    return mpv_get_property(m_mpv.get(), name, MPV_FORMAT_DOUBLE, &value) >= 0 ? value : fallback;
}

qint64 MpvPlayback::integer(const char* name) const {
    int64_t value = 0;
    return mpv_get_property(m_mpv.get(), name, MPV_FORMAT_INT64, &value) >= 0 ? value : 0;
}

void MpvPlayback::setPaused(bool paused) {
    int value = paused ? 1 : 0;
    mpv_set_property(m_mpv.get(), "pause", MPV_FORMAT_FLAG, &value);
    m_started = true;
}

qint64 MpvPlayback::lengthMs() const {
    return std::llround(number("duration", 0.0) * 1000.0);
}

// mpv counts a negative absolute time from the end: targets are kept within the file.
bool MpvPlayback::seekMs(qint64 ms) {
    const qint64 target = std::clamp<qint64>(ms, 0, lengthMs());
    const QByteArray seconds = QByteArray::number(static_cast<double>(target) / 1000.0, 'f', 3);
    const char* command[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
    return mpv_command(m_mpv.get(), command) >= 0;
}

std::optional<QString> MpvPlayback::execute(const MciCommand& command) {
    drainEvents();
    const QString& verb = command.verb;
    const QStringList& args = command.args;
    if (verb == u"where" && command.is({"source"})) {
        // The picture as shown: after the filter that turns it upright.
        const qint64 width = integer("video-out-params/dw");
        const qint64 height = integer("video-out-params/dh");
        if (width <= 0 || height <= 0) {
            return std::nullopt;
        }
        return QStringLiteral("0 0 %1 %2").arg(width).arg(height);
    }
    if (verb == u"put" && args.size() == 6 && args[1] == u"at") {
        int values[4] = {};
        for (int i = 0; i < 4; ++i) {
            const auto value = parseMciNumber(args[2 + i]);
            if (!value) {
                return std::nullopt;
            }
            values[i] = static_cast<int>(*value);
        }
        const QRect rect(values[0], values[1], values[2], values[3]);
        if (args[0] == u"window") {
            m_window->setGeometry(rect);
            m_window->show();
            return QString();
        }
        if (args[0] == u"destination") {
            m_window->setDestination(rect);
            return QString();
        }
        return std::nullopt;
    }
    if (verb == u"play" && (args.isEmpty() || command.is({"window", "notify"}))) {
        setPaused(false);
        return QString();
    }
    if (verb == u"pause" && args.isEmpty()) {
        setPaused(true);
        return QString();
    }
    if (verb == u"resume" && args.isEmpty()) {
        setPaused(false);
        return QString();
    }
    if (verb == u"seek" && args.size() == 2 && args[0] == u"to") {
        if (args[1] == u"start") {
            return seekMs(0) ? std::optional<QString>(QString()) : std::nullopt;
        }
        if (args[1] == u"end") {
            return seekMs(lengthMs()) ? std::optional<QString>(QString()) : std::nullopt;
        }
        const auto target = parseMciNumber(args[1]);
        if (!target || !seekMs(*target)) {
            return std::nullopt;
        }
        return QString();
    }
    if (verb == u"status") {
        if (command.is({"mode"})) {
            if (!m_started || flag("eof-reached")) {
                return QStringLiteral("stopped");
            }
            return flag("pause") ? QStringLiteral("paused") : QStringLiteral("playing");
        }
        if (command.is({"position"})) {
            return QString::number(std::llround(number("time-pos", 0.0) * 1000.0));
        }
        if (command.is({"length"})) {
            return QString::number(lengthMs());
        }
        if (command.is({"volume"})) {
            return QString::number(std::llround(number("volume", 100.0) * 10.0));
        }
        if (command.is({"audio"})) {
            return flag("mute") ? QStringLiteral("off") : QStringLiteral("on");
        }
        return std::nullopt;
    }
    if (verb == u"step") {
        return step(args) ? std::optional<QString>(QString()) : std::nullopt;
    }
    if (verb == u"setaudio") {
        return setAudio(command) ? std::optional<QString>(QString()) : std::nullopt;
    }
    if (verb == u"set" &&
        (command.is({"time", "format", "milliseconds"}) || command.is({"time", "format", "ms"}))) {
        return QString();
    }
    return std::nullopt;
}

// "step video [reverse] [by N]": N frames forward or back (1 when not given), leaving the file
// paused there.
bool MpvPlayback::step(const QStringList& args) {
    qsizetype next = 0;
    const bool reverse = next < args.size() && args[next] == u"reverse";
    if (reverse) {
        ++next;
    }
    qint64 frames = 1;
    if (next < args.size()) {
        if (args[next] != u"by" || next + 2 != args.size()) {
            return false;
        }
        const auto count = parseMciNumber(args[next + 1]);
        if (!count || *count < 1) {
            return false;
        }
        frames = std::min<qint64>(*count, kMostFramesStepped);
    }
    const char* command[] = {reverse ? "frame-back-step" : "frame-step", nullptr};
    for (qint64 i = 0; i < frames; ++i) {
        if (mpv_command(m_mpv.get(), command) < 0) {
            return false;
        }
    }
    m_started = true;
    return true;
}

// "setaudio video volume to N" (0 to 1000), "setaudio video off" and "on" (mute and unmute).
bool MpvPlayback::setAudio(const MciCommand& command) {
    if (command.is({"off"}) || command.is({"on"})) {
        int mute = command.is({"off"}) ? 1 : 0;
        return mpv_set_property(m_mpv.get(), "mute", MPV_FORMAT_FLAG, &mute) >= 0;
    }
    if (command.args.size() == 3 && command.args[0] == u"volume" && command.args[1] == u"to") {
        const auto volume = parseMciNumber(command.args[2]);
        if (!volume || *volume < 0 || *volume > kMciFullVolume) {
            return false;
        }
        // mpv's 100 is the sound as recorded.
        double percent = static_cast<double>(*volume) / 10.0;
        return mpv_set_property(m_mpv.get(), "volume", MPV_FORMAT_DOUBLE, &percent) >= 0;
    }
    return false;
}

} // namespace

std::unique_ptr<MciDevice> openPlaybackDevice(const MciOpenRequest& request) {
    try {
        return MpvPlayback::open(request);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void limitMemoryArenas() {
#if defined(__GLIBC__)
    // Two arenas a core keep threads from waiting on one another's allocations.
    const int cores = std::max(1, QThread::idealThreadCount());
    mallopt(M_ARENA_MAX, 2 * cores);
#endif
}

} // namespace fw
