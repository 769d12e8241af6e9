#pragma once

#include "mcicommand.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace fw {

// Return codes of the command layer. Callers use only the reply text; the codes say why a
// command failed, for logs and tests.
enum class MciError {
    None = 0,
    UnrecognizedCommand, // no verb, no device, an unterminated quote, an unknown keyword
    DeviceNotOpen,       // a command for an alias that is not open
    AliasInUse,          // "open" with an alias that is open already
    CannotOpen,          // the device refused the element
    CommandFailed,       // the device could not carry out the command
};

struct MciResult {
    MciError code = MciError::None;
    QString reply; // empty for every failure
    // Why "open" failed, in the system's words, where the system refused something (no file
    // descriptor left, no memory, no permission); empty where the file is no video.
    QString reason;
};

// An open device: answers every command addressed to its alias except "open" and "close".
// "close" destroys it. A device never throws.
class MciDevice {
public:
    virtual ~MciDevice() = default;
    // The reply text, or nothing when the command failed or is not one the device knows.
    virtual std::optional<QString> execute(const MciCommand& command) = 0;
};

// Makes the device for an "open" request; null when the element cannot be opened.
using MciDeviceFactory = std::function<std::unique_ptr<MciDevice>(const MciOpenRequest&)>;

// Said by a factory, on the thread that called it, before it returns null because the system
// refused it something: errno's value. The layer hands it on as the open's MciResult::reason.
void reportOpenFailure(int systemError);

// The command-string interface to the video devices: a table of open devices by alias, at most
// one per alias. Not safe for use from several threads at once; each thread that grabs frames
// has a layer of its own.
class MciLayer {
public:
    explicit MciLayer(MciDeviceFactory factory);
    ~MciLayer();
    MciLayer(const MciLayer&) = delete;
    MciLayer& operator=(const MciLayer&) = delete;

    // Sends one command. replySize is the size of the caller's reply area in bytes, its
    // terminating NUL included, so the reply holds at most replySize - 1 characters (none when
    // replySize is 0). callbackWindow is where notifications would go; none is sent.
    MciResult sendString(const QString& command, int replySize = 0, qint64 callbackWindow = 0);

    bool isOpen(const QString& alias) const;

    // Called with every command and its result, failures included: for logs and for tests that
    // check what a caller sent.
    using Trace = std::function<void(const QString& command, const MciResult& result)>;
    void setTrace(Trace trace) { m_trace = std::move(trace); }
    const Trace& trace() const { return m_trace; }

    // What makes this layer's devices: a layer of the same devices for another thread.
    const MciDeviceFactory& factory() const { return m_factory; }

    // The decoder threads each device opened from now on may use; 0 (the default) leaves the
    // choice to the device. A build that runs several layers at once shares the cores out so.
    void setDecoderThreads(int threads) { m_decoderThreads = std::max(0, threads); }

private:
    MciResult dispatch(const QString& command);

    MciDeviceFactory m_factory;
    Trace m_trace;
    int m_decoderThreads = 0;
    std::map<QString, std::unique_ptr<MciDevice>> m_devices;
};

// The decoder threads of each of so many devices decoding at once: asked, where given (above 0),
// else at most 4 (beyond a few, the frame each thread adds after a seek costs more than the
// threads give); never more than the device's share of the machine's cores, and at least 1.
// More threads than cores decode no faster, and each holds pictures of its own.
int decoderThreadsFor(int devicesAtOnce, int asked = 0);

} // namespace fw
