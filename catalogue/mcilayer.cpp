/*
 * Turns command strings into calls on devices kept in a table keyed by lower-cased alias.
 * sendString wraps dispatch: it catches exceptions, clips the reply to the caller's area and
 * passes every command with its result to the trace. dispatch parses the text, opens devices
 * through the factory, handles "close" itself, and hands every other command to the device of its
 * alias. A factory that returns null may first leave errno's value in a thread-local slot through
 * reportOpenFailure; dispatch clears that slot before each open and turns a value found there into
 * the result's reason.
 */
#include "mcilayer.h"

#include <QThread>

#include <exception>
#include <system_error>

namespace fw {

namespace {

MciResult failure(MciError code) {
    return MciResult{code, QString(), QString()};
}

// What the factory last reported on this thread; 0 for nothing.
thread_local int openFailure = 0;

} // namespace

void reportOpenFailure(int systemError) {
    openFailure = systemError;
}

MciLayer::MciLayer(MciDeviceFactory factory)
    : m_factory(std::move(factory)) {}

MciLayer::~MciLayer() = default;

bool MciLayer::isOpen(const QString& alias) const {
    return m_devices.find(alias.toLower()) != m_devices.end();
}

MciResult MciLayer::sendString(const QString& command, int replySize, qint64 callbackWindow) {
    Q_UNUSED(callbackWindow);
    MciResult result;
    try {
        result = dispatch(command);
    } catch (const std::exception&) {
        // Devices do not throw; a failure inside the layer itself (out of memory) still must not
        // cross into a caller that ignores return codes.
        result = failure(MciError::CommandFailed);
    }
    // The area counts its terminating NUL, so replySize 1024 keeps at most 1023 characters; 0 or a
    // negative size keeps none, whatever the device answered.
    const int room = replySize > 0 ? replySize - 1 : 0;
    if (result.reply.size() > room) {
        result.reply.truncate(room);
    }
    if (m_trace) {
        m_trace(command, result);
    }
    return result;
}

int decoderThreadsFor(int devicesAtOnce, int asked) {
    constexpr int kMostThreads = 4;
    // Example: 16 cores and 3 devices give a share of 5, so asking for nothing yields 4 and asking
    // for 8 yields 5; 2 cores and 4 devices give 0, raised to 1.
    const int share = std::max(1, QThread::idealThreadCount() / std::max(1, devicesAtOnce));
    return std::clamp(asked > 0 ? asked : kMostThreads, 1, share);
}

MciResult MciLayer::dispatch(const QString& text) {
    const auto command = parseMciCommand(text);
    if (!command) {
        return failure(MciError::UnrecognizedCommand);
    }

    if (command->verb == u"open") {
        auto request = parseOpenRequest(*command);
        if (!request) {
            return failure(MciError::UnrecognizedCommand);
        }
        // The layer's setting, not the command text, decides the threads, so every device opened
        // after setDecoderThreads gets the same count.
        request->decoderThreads = m_decoderThreads;
        const QString alias = request->alias.toLower();
        if (isOpen(alias)) {
            return failure(MciError::AliasInUse);
        }
        // Cleared so that a reason left by an earlier open on this thread is never attached to
        // this one's failure.
        openFailure = 0;
        std::unique_ptr<MciDevice> device = m_factory ? m_factory(*request) : nullptr;
        if (!device) {
            MciResult result = failure(MciError::CannotOpen);
            if (openFailure != 0) {
                result.reason =
                    QString::fromStdString(std::generic_category().message(openFailure));
            }
            return result;
        }
        m_devices.emplace(alias, std::move(device));
        return {};
    }

    const auto it = m_devices.find(command->device);
    if (command->verb == u"close") {
        // Closing an alias that is not open has no effect.
        if (it != m_devices.end() && command->args.isEmpty()) {
            m_devices.erase(it);
        }
        // "close" with extra words fails as unrecognized and closes nothing, even for an open
        // alias; a plain "close" of an alias that is not open still succeeds.
        return command->args.isEmpty() ? MciResult{} : failure(MciError::UnrecognizedCommand);
    }
    if (it == m_devices.end()) {
        return failure(MciError::DeviceNotOpen);
    }
    const std::optional<QString> reply = it->second->execute(*command);
    // A device that returns nothing yields CommandFailed with an empty reply, never partial text.
    if (!reply) {
        return failure(MciError::CommandFailed);
    }
    return MciResult{MciError::None, *reply, QString()};
}

} // namespace fw
