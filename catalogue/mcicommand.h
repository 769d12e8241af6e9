#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace fw {

// One command string of the video command set, split into its words.
//
// Words are separated by blanks; a word in double quotes may hold blanks and loses its quotes.
// Inside quotes a doubled quote stands for one, so any path can travel (see mciQuoted).
// The verb and every keyword compare without regard to case; the device element of "open" (a
// file path) keeps its text exactly.
struct MciCommand {
    QString text;     // the command as sent
    QString verb;     // lower case: "open", "close", "seek", "status", ...
    QString device;   // the word after the verb: an alias, or the element of "open"
    QStringList args; // the words after that, keywords in lower case, numbers as written

    // True when the arguments are exactly these keywords.
    bool is(std::initializer_list<const char*> keywords) const;
};

// The keywords of an "open" command.
struct MciOpenRequest {
    QString element;              // the file to open
    QString alias;                // "alias A"; the element itself when there is none
    QString type;                 // "type T", empty when not given
    bool child = false;           // "style child"
    std::optional<qint64> parent; // "parent N": the window the picture goes into
    // Not a keyword: the threads a decoding device may use, as the layer that opens it was
    // given them (MciLayer::setDecoderThreads); 0 leaves the choice to the device.
    int decoderThreads = 0;
};

// Splits a command string; nothing when it has no verb, no device or an unterminated quote.
std::optional<MciCommand> parseMciCommand(const QString& text);

// Reads the keywords of a parsed "open"; nothing when one is unknown or lacks its value.
std::optional<MciOpenRequest> parseOpenRequest(const MciCommand& command);

// text in double quotes, each quote in it doubled: one word of a command string, whatever it
// holds (a Linux file name may contain quotes and blanks).
QString mciQuoted(const QString& text);

// A signed decimal number as the commands write them; nothing for anything else.
std::optional<qint64> parseMciNumber(const QString& word);

} // namespace fw
