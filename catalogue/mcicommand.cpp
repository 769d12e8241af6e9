/*
 * Parses command strings in the MCI style: splitWords breaks the text into blank-separated or
 * double-quoted words, and parseMciCommand makes the first word the lower-cased verb, the second
 * the device and the rest lower-cased arguments. parseOpenRequest then reads an "open" command's
 * arguments as key and value pairs into an MciOpenRequest. mciQuoted writes a word in the quoted
 * form that splitWords reads back, and parseMciNumber accepts only plain decimal integers.
 */
#include "mcicommand.h"

namespace fw {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Splits at blanks; a quoted word runs to the closing quote and may be empty. A doubled quote
// inside one is a quote of the word.
std::optional<QStringList> splitWords(const QString& text) {
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == u'"') {
            QString word;
            qsizetype j = i + 1;
            while (true) {
                // Example: "a ""b""" is one word, a "b": each doubled quote adds one quote and the
                // search goes on past it, and a single quote closes the word. A quote never closed
                // makes the whole text unreadable.
                const qsizetype close = text.indexOf(u'"', j);
                if (close < 0) {
                    return std::nullopt;
                }
                word += QStringView(text).mid(j, close - j);
                if (close + 1 < n && text[close + 1] == u'"') {
                    word += u'"';
                    j = close + 2;
                    continue;
                }
                i = close + 1;
                break;
            }
            words.append(word);
            continue;
        }
        const qsizetype start = i;
        // An unquoted word also ends at a quote, so ab"c d" gives the two words ab and c d.
        while (i < n && !isBlank(text[i]) && text[i] != u'"') {
            ++i;
        }
        words.append(text.mid(start, i - start));
    }
    return words;
}

} // namespace

// True only when the arguments match the keywords exactly, in count and in order.
bool MciCommand::is(std::initializer_list<const char*> keywords) const {
    if (static_cast<std::size_t>(args.size()) != keywords.size()) {
        return false;
    }
    qsizetype i = 0;
    for (const char* keyword : keywords) {
        if (args[i++] != QLatin1String(keyword)) {
            return false;
        }
    }
    return true;
}

std::optional<MciCommand> parseMciCommand(const QString& text) {
    const auto words = splitWords(text);
    if (!words || words->size() < 2) {
        return std::nullopt;
    }
    MciCommand command;
    command.text = text;
    command.verb = words->at(0).toLower();
    command.device = words->at(1);
    // The device of "open" keeps its case because it becomes the request's element; every other
    // verb's device is lower-cased.
    if (command.verb != u"open") {
        command.device = command.device.toLower();
    }
    for (qsizetype i = 2; i < words->size(); ++i) {
        // Keywords are ASCII; lower-casing leaves numbers alone.
        command.args.append(words->at(i).toLower());
    }
    // A quoted empty word ("") can still be the verb or device.
    if (command.verb.isEmpty() || command.device.isEmpty()) {
        return std::nullopt;
    }
    return command;
}

// The element and the alias both start as the device. "shareable" and "wait" stand alone; every
// other key takes the next word as its value, so ["alias", "v", "wait"] gives alias v. An unknown
// key, a missing value, an unknown style or a parent that is no number rejects the whole request.
// Values come lower-cased from parseMciCommand.
std::optional<MciOpenRequest> parseOpenRequest(const MciCommand& command) {
    if (command.verb != u"open") {
        return std::nullopt;
    }
    MciOpenRequest request;
    request.element = command.device;
    request.alias = command.device;
    const QStringList& a = command.args;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString& key = a[i];
        const bool hasValue = i + 1 < a.size();
        if (key == u"shareable" || key == u"wait") {
            continue;
        }
        if (!hasValue) {
            return std::nullopt;
        }
        const QString& value = a[++i];
        if (key == u"alias") {
            request.alias = value;
        } else if (key == u"type") {
            request.type = value;
        } else if (key == u"style") {
            if (value == u"child") {
                request.child = true;
            } else if (value != u"popup" && value != u"overlapped") {
                return std::nullopt;
            }
        } else if (key == u"parent") {
            request.parent = parseMciNumber(value);
            if (!request.parent) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return request;
}

// Example: a"b becomes "a""b", which splitWords reads back as a"b.
QString mciQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

std::optional<qint64> parseMciNumber(const QString& word) {
    if (word.isEmpty()) {
        return std::nullopt;
    }
    // Only an optional sign and ASCII digits: toLongLong would also take blanks and "+".
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        const bool digit = c >= u'0' && c <= u'9';
        // A minus sign only leads and only before at least one digit: "-" alone, "+5" and " 5" are
        // refused.
        if (!digit && !(i == 0 && c == u'-' && word.size() > 1)) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = word.toLongLong(&ok);
    // The characters can all be valid and the value can still overflow qint64, as with twenty
    // digits.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace fw
