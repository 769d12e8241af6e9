// The command-string parser and the device table, with a device that answers anything.
#include "mcicommand.h"
#include "mcilayer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class EchoDevice final : public fw::MciDevice {
public:
    std::optional<QString> execute(const fw::MciCommand& command) override {
        return command.args.join(u' ');
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto command = fw::parseMciCommand(text)) {
        fw::parseOpenRequest(*command);
        for (const QString& arg : command->args) {
            fw::parseMciNumber(arg);
        }
    }
    // Any text travels as one quoted word: the parser gives it back unchanged.
    if (!text.isEmpty()) {
        const auto quoted = fw::parseMciCommand(QStringLiteral("open ") + fw::mciQuoted(text) +
                                                QStringLiteral(" alias v"));
        if (!quoted || quoted->device != text || !fw::parseOpenRequest(*quoted)) {
            std::abort();
        }
    }
    fw::MciLayer layer([](const fw::MciOpenRequest&) { return std::make_unique<EchoDevice>(); });
    for (const QString& line : text.split(u'\n')) {
        const fw::MciResult result = layer.sendString(line, 16);
        if (result.reply.size() > 15) {
            std::abort();
        }
    }
    return 0;
}
