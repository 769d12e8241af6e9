/*
 * Tests the MCI command-string layer: the parser that splits a command into verb, device and
 * arguments, the open-request and number parsers built on it, and the layer that keeps one device
 * per alias and returns replies. Parser tests feed literal strings and compare the fields they get
 * back. The layer fixture registers fake videos by path, sends command strings, and records each
 * command with its numeric result code through the trace hook. Cases within a layer test run in
 * order, because each open or close changes what later commands find.
 */
#include "fakedevice.h"
#include "mcicommand.h"
#include "mcilayer.h"

#include <gtest/gtest.h>

namespace {

using fw::MciError;

// Verb, device and arguments come back lowercased ("SEEK Video TO" gives seek, video, to), while a
// quoted word keeps its case. Runs of spaces and tabs separate words, and the original text is
// kept whole in the text field.
TEST(MciParser, SplitsWordsAndQuotes) {
    struct Case {
        const char16_t* text;
        const char16_t* verb;
        const char16_t* device;
        QStringList args;
    };
    // In the six-quote case the outer pair delimits the word and the inner four are two doubled
    // quotes, so the device is two quote characters.
    const Case cases[] = {
        {u"open \"D:\\My Videos\\a b.avi\" alias video",
         u"open",
         u"D:\\My Videos\\a b.avi",
         {"alias", "video"}},
        {u"open \"/home/u/ビデオ 1.MPG\" alias video style child parent 123",
         u"open",
         u"/home/u/ビデオ 1.MPG",
         {"alias", "video", "style", "child", "parent", "123"}},
        {u"open /v/a.avi alias video", u"open", u"/v/a.avi", {"alias", "video"}},
        // A doubled quote inside quotes is one quote of the word.
        {u"open \"/v/He said \"\"hi\"\".mpg\" alias video",
         u"open",
         u"/v/He said \"hi\".mpg",
         {"alias", "video"}},
        {u"open \"\"\"\"\"\" alias video", u"open", u"\"\"", {"alias", "video"}},
        {u"SEEK Video TO 10", u"seek", u"video", {"to", "10"}},
        {u"seek video to -5", u"seek", u"video", {"to", "-5"}},
        {u"  where   video\tsource  ", u"where", u"video", {"source"}},
        {u"status video length", u"status", u"video", {"length"}},
        {u"update video hdc 4294967296", u"update", u"video", {"hdc", "4294967296"}},
        {u"close video", u"close", u"video", {}},
        {u"put video window at 0 0 640 480",
         u"put",
         u"video",
         {"window", "at", "0", "0", "640", "480"}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto command = fw::parseMciCommand(text);
        ASSERT_TRUE(command) << text.toStdString();
        EXPECT_EQ(command->text, text);
        EXPECT_EQ(command->verb, QString::fromUtf16(c.verb));
        EXPECT_EQ(command->device, QString::fromUtf16(c.device));
        EXPECT_EQ(command->args, c.args) << text.toStdString();
    }
    // The parser rejects empty text, blanks only, a verb with no device, an unclosed quote and an
    // empty quoted word.
    for (const char* bad :
         {"", "   ", "close", "open \"/v/a.avi alias video", "open \"\" alias video"}) {
        EXPECT_FALSE(fw::parseMciCommand(QString::fromUtf8(bad))) << bad;
    }
}

// Whatever a path holds, the quoted form carries it through the parser unchanged.
TEST(MciParser, QuotedPathsRoundTrip) {
    const QString paths[] = {
        QStringLiteral("/v/He said \"hi\".mpg"),
        QStringLiteral("\""),
        QStringLiteral("a\"\"b"),
        QStringLiteral("/v/100%2 \"x\" y.avi"),
        QStringLiteral("/v/line\nbreak.avi"),
        QStringLiteral("\" alias other"),
        QStringLiteral("/v/ends with quote\""),
    };
    // Paths holding quotes, a newline, or text that looks like keywords (" alias other") must come
    // back from parseOpenRequest exactly as given once they are wrapped by mciQuoted.
    for (const QString& path : paths) {
        const auto command = fw::parseMciCommand(QStringLiteral("open ") + fw::mciQuoted(path) +
                                                 QStringLiteral(" alias video style child"));
        ASSERT_TRUE(command) << path.toStdString();
        const auto request = fw::parseOpenRequest(*command);
        ASSERT_TRUE(request) << path.toStdString();
        EXPECT_EQ(request->element, path);
        EXPECT_EQ(request->alias, QStringLiteral("video"));
        EXPECT_TRUE(request->child);
    }
}

TEST(MciParser, OpenKeywords) {
    const auto request = [](const char* text) {
        const auto command = fw::parseMciCommand(QString::fromUtf8(text));
        return command ? fw::parseOpenRequest(*command) : std::nullopt;
    };
    // Without "style child", both child and parent stay false.
    const auto plain = request("open \"/v/a b.avi\" alias video");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->element, QStringLiteral("/v/a b.avi"));
    EXPECT_EQ(plain->alias, QStringLiteral("video"));
    EXPECT_FALSE(plain->child);
    EXPECT_FALSE(plain->parent);

    const auto child =
        request("open \"/v/a.avi\" type mpegvideo alias video style child parent -7");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->type, QStringLiteral("mpegvideo"));
    EXPECT_TRUE(child->child);
    EXPECT_EQ(child->parent, -7);

    // With no alias keyword, the alias defaults to the element itself.
    const auto noAlias = request("open /v/a.avi");
    ASSERT_TRUE(noAlias);
    EXPECT_EQ(noAlias->alias, QStringLiteral("/v/a.avi"));

    // These fail: a keyword missing its value, a non-numeric parent, an unknown keyword, an
    // unknown style, and any verb other than open.
    for (const char* bad : {"open /v/a.avi alias", "open /v/a.avi alias video parent x",
                            "open /v/a.avi alias video bogus 1",
                            "open /v/a.avi alias video style sideways", "seek video to 1"}) {
        EXPECT_FALSE(request(bad)) << bad;
    }
}

TEST(MciParser, Numbers) {
    // Only an optional minus sign followed by decimal digits that fit in qint64 is accepted.
    // INT64_MAX passes, the twenty-digit value overflows and gives nullopt, and a plus sign,
    // whitespace, hex or a fraction are refused.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"-5", -5},
        {"-0", 0},
        {"9223372036854775807", INT64_MAX},
        {"", {}},
        {"-", {}},
        {"+5", {}},
        {" 5", {}},
        {"5a", {}},
        {"0x10", {}},
        {"1.5", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(fw::parseMciNumber(QString::fromUtf8(text)), value) << text;
    }
}

class MciLayerTest : public ::testing::Test {
protected:
    MciLayerTest()
        : layer(devices.factory()) {
        devices.add(QStringLiteral("/v/a.avi"), {});
        // audio.wav is registered but with opens set to false, so it exercises a file that exists
        // yet cannot be opened, apart from a path that was never added.
        devices.add(QStringLiteral("/v/audio.wav"), [] {
            fwtest::FakeVideo video;
            video.opens = false;
            return video;
        }());
        // Each command is recorded as "text -> code", with the code cast to int, whether or not it
        // succeeded.
        layer.setTrace([this](const QString& command, const fw::MciResult& result) {
            trace.append(
                QStringLiteral("%1 -> %2").arg(command).arg(static_cast<int>(result.code)));
        });
    }

    // The 1024 default is large enough that no reply in these tests is cut.
    fw::MciResult send(const char* command, int replySize = 1024) {
        return layer.sendString(QString::fromUtf8(command), replySize);
    }

    fwtest::FakeDevices devices;
    fw::MciLayer layer;
    QStringList trace;
};

// Aliases match without regard to case: "Video" collides with "video" and "VIDEO" finds it. One
// file may be open under two aliases, and closing one leaves the other open and frees its name.
TEST_F(MciLayerTest, OneDevicePerAlias) {
    EXPECT_EQ(send("open \"/v/a.avi\" alias video").code, MciError::None);
    EXPECT_TRUE(layer.isOpen(QStringLiteral("video")));
    EXPECT_EQ(send("open \"/v/a.avi\" alias Video").code, MciError::AliasInUse);
    EXPECT_EQ(send("where VIDEO source").reply, QStringLiteral("0 0 320 240"));
    EXPECT_EQ(send("open \"/v/a.avi\" alias other").code, MciError::None);
    EXPECT_EQ(send("close video").code, MciError::None);
    EXPECT_FALSE(layer.isOpen(QStringLiteral("video")));
    EXPECT_TRUE(layer.isOpen(QStringLiteral("other")));
    EXPECT_EQ(send("open \"/v/a.avi\" alias video").code, MciError::None);
}

TEST_F(MciLayerTest, FailuresGiveEmptyReplies) {
    struct Case {
        const char* command;
        MciError code;
    };
    // An extra word after close gives UnrecognizedCommand, whereas a bad status item or seek value
    // gives CommandFailed.
    const Case cases[] = {
        {"status video length", MciError::DeviceNotOpen},
        {"close video", MciError::None}, // closing what is not open does nothing
        {"open \"/v/missing.avi\" alias video", MciError::CannotOpen},
        {"open \"/v/audio.wav\" alias video", MciError::CannotOpen},
        {"status video length", MciError::DeviceNotOpen},
        {"open \"/v/a.avi alias video", MciError::UnrecognizedCommand},
        {"open \"/v/a.avi\" alias video", MciError::None},
        {"status video bogus", MciError::CommandFailed},
        {"seek video to ten", MciError::CommandFailed},
        {"close video now", MciError::UnrecognizedCommand},
        {"status video length", MciError::None},
    };
    for (const auto& c : cases) {
        const fw::MciResult result = send(c.command);
        EXPECT_EQ(result.code, c.code) << c.command;
        if (result.code != MciError::None) {
            EXPECT_TRUE(result.reply.isEmpty()) << c.command;
        }
    }
    // Failing commands are traced too, one entry per send, and DeviceNotOpen shows as 2.
    EXPECT_EQ(trace.size(), std::size(cases));
    EXPECT_EQ(trace.first(), QStringLiteral("status video length -> 2"));
}

// The reply size counts one slot past the text: the 11 characters of "0 0 320 240" fit in 12, a
// size of 11 keeps 10 characters, and 1 keeps none. A size of 0 still succeeds, with an empty
// reply.
TEST_F(MciLayerTest, RepliesAreCutToTheReplyArea) {
    send("open \"/v/a.avi\" alias video");
    EXPECT_EQ(send("where video source", 1024).reply, QStringLiteral("0 0 320 240"));
    EXPECT_EQ(send("where video source", 12).reply, QStringLiteral("0 0 320 240"));
    EXPECT_EQ(send("where video source", 11).reply, QStringLiteral("0 0 320 24"));
    EXPECT_EQ(send("where video source", 1).reply, QString());
    EXPECT_EQ(send("where video source", 0).reply, QString());
    EXPECT_EQ(send("where video source", 0).code, MciError::None);
}

} // namespace
