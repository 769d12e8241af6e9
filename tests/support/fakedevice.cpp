#include "fakedevice.h"

#include "framecode.h"
#include "surfaces.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fwtest {

QString FakeDevices::addFile(const QString& path, FakeVideo video) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // The failure is recorded, but the path is still scripted and returned, so the test goes
        // on.
        ADD_FAILURE() << "cannot make " << path.toStdString();
    }
    add(path, std::move(video));
    return path;
}

namespace {

class FakeDevice final : public fw::MciDevice {
public:
    FakeDevice(FakeVideo video, std::shared_ptr<FakeState> state)
        : m_video(std::move(video))
        , m_state(std::move(state)) {
        *m_state = FakeState{true, QStringLiteral("stopped"), 0};
    }
    // The test holds the same shared state, so it sees the close after the device is gone.
    ~FakeDevice() override { m_state->open = false; }

    std::optional<QString> execute(const fw::MciCommand& command) override {
        // Order matters here. "to start" and "to end" are matched before the numeric seek, and the
        // catch-all for seek and set comes last.
        if (command.verb == u"where" && command.is({"source"})) {
            return m_video.whereReply.isEmpty()
                       ? QStringLiteral("0 0 %1 %2").arg(m_video.width).arg(m_video.height)
                       : m_video.whereReply;
        }
        if (command.verb == u"status" && command.is({"length"})) {
            return m_video.lengthReply;
        }
        if (command.verb == u"status" && command.is({"position"})) {
            return QString::number(m_state->position);
        }
        // With no scripted facts, no later branch matches, so the command fails.
        if (command.verb == u"status" && command.is({"facts"}) && !m_video.factsReply.isEmpty()) {
            return m_video.factsReply;
        }
        if (command.verb == u"status" && command.is({"mode"})) {
            return m_state->mode;
        }
        if (command.verb == u"seek" && command.is({"to", "start"})) {
            m_state->position = 0;
            return QString();
        }
        if (command.verb == u"seek" && command.is({"to", "end"})) {
            // A non-numeric length reply gives position 0.
            m_state->position = m_video.lengthReply.toLongLong();
            return QString();
        }
        if (command.verb == u"seek" && command.args.size() == 2 && command.args[0] == u"to") {
            const auto frame = fw::parseMciNumber(command.args[1]);
            if (!frame) {
                // A non-numeric frame fails the command and leaves the position unchanged.
                return std::nullopt;
            }
            m_state->position = *frame;
            return QString();
        }
        if (command.verb == u"play" || command.verb == u"resume") {
            // Playing from the end stops at once.
            const bool atEnd = m_state->position >= m_video.lengthReply.toLongLong();
            m_state->mode = atEnd ? QStringLiteral("stopped") : QStringLiteral("playing");
            return QString();
        }
        if (command.verb == u"pause") {
            m_state->mode = QStringLiteral("paused");
            return QString();
        }
        if (command.verb == u"step") {
            // "step video [reverse] by N": frames are the position's units here.
            const bool reverse = command.args.value(0) == u"reverse";
            // The count is the last argument. When there are no arguments, value(-1) is empty, and
            // an unparsable count steps by 1.
            const auto frames = fw::parseMciNumber(command.args.value(command.args.size() - 1));
            // Not clamped, so a step can go below 0 or past the length.
            m_state->position += (reverse ? -1 : 1) * frames.value_or(1);
            m_state->mode = QStringLiteral("paused");
            return QString();
        }
        if (command.verb == u"setaudio") {
            if (command.is({"off"}) || command.is({"on"})) {
                m_state->muted = command.is({"off"});
                return QString();
            }
            // Only exactly "volume to N" is accepted. A shorter argument list makes value(2)
            // empty, so the parse fails.
            const auto volume = fw::parseMciNumber(command.args.value(2));
            if (command.args.size() != 3 || command.args[0] != u"volume" ||
                command.args[1] != u"to" || !volume) {
                return std::nullopt;
            }
            m_state->volume = *volume;
            return QString();
        }
        if (command.verb == u"put") {
            return QString();
        }
        if (command.verb == u"update" && command.args.size() == 2 && command.args[0] == u"hdc") {
            // The delay comes before the handle is checked, so a bad handle still costs drawMs.
            if (m_video.drawMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(m_video.drawMs));
            }
            const auto handle = fw::parseMciNumber(command.args[1]);
            // Fails for a non-numeric handle or when no surface is registered under it. Painting
            // happens inside withSurface.
            if (!handle || !fw::SurfaceRegistry::instance().withSurface(
                               *handle, [&](QImage& s) { paintFrameCode(s, m_state->position); })) {
                return std::nullopt;
            }
            return QString();
        }
        // Other seek and set forms, such as "seek video exactly off", succeed without changing
        // anything.
        if (command.verb == u"seek" || command.verb == u"set") {
            return QString();
        }
        return std::nullopt;
    }

private:
    FakeVideo m_video;
    std::shared_ptr<FakeState> m_state;
};

} // namespace

fw::MciDeviceFactory FakeDevices::factory() {
    // The lambda captures this, so the factory must not outlive its FakeDevices.
    return [this](const fw::MciOpenRequest& request) -> std::unique_ptr<fw::MciDevice> {
        const auto it = m_videos.find(request.element);
        // An unknown path or a script with opens false returns nullptr, which fails the open.
        if (it == m_videos.end() || !it->second.opens) {
            return nullptr;
        }
        // The script is copied into the device, so later edits to it do not reach an open video;
        // the state is shared. add fills both maps together, so at() finds the state.
        return std::make_unique<FakeDevice>(it->second, m_states.at(request.element));
    };
}

void paintFrameCode(QImage& image, qint64 frame) {
    QPainter painter(&image);
    const int w = image.width();
    // Bit i fills columns [i*w/10, (i+1)*w/10); white means set, least significant bit leftmost.
    // For example, w 320 and frame 5 makes bars 0 (0..32) and 2 (64..96) white. Bits above the
    // tenth are dropped.
    for (int bit = 0; bit < kFrameCodeBars; ++bit) {
        const int left = bit * w / kFrameCodeBars;
        const int right = (bit + 1) * w / kFrameCodeBars;
        const bool set = ((frame >> bit) & 1) != 0;
        painter.fillRect(left, 0, right - left, image.height(), set ? Qt::white : Qt::black);
    }
}

} // namespace fwtest
