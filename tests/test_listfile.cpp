#include "fileerror.h"
#include "listfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

template <std::size_t N> QByteArray bytes(const char (&data)[N]) {
    return QByteArray(data, N - 1);
}

QStringList items(std::initializer_list<const char16_t*> texts) {
    QStringList list;
    for (const char16_t* t : texts) {
        list.append(QStringView(t).toString()); // fromUtf16 would drop a leading U+FEFF
    }
    return list;
}

struct ReadCase {
    const char* name;
    QByteArray file;
    QStringList expected;
};

TEST(ListFileRead, LineRules) {
    const ReadCase cases[] = {
        {"empty file", bytes(""), {}},
        {"one line without end", bytes("a"), items({u"a"})},
        {"one line with CR LF", bytes("a\r\n"), items({u"a"})},
        {"CR LF", bytes("a\r\nb\r\n"), items({u"a", u"b"})},
        {"LF alone", bytes("a\nb\n"), items({u"a", u"b"})},
        {"CR alone", bytes("a\rb\r"), items({u"a", u"b"})},
        {"mixed ends", bytes("a\rb\nc\r\nd"), items({u"a", u"b", u"c", u"d"})},
        {"LF then CR is two ends", bytes("a\n\rb"), items({u"a", u"", u"b"})},
        {"blank line in the middle", bytes("a\r\n\r\nb\r\n"), items({u"a", u"", u"b"})},
        {"blank line at the end", bytes("a\r\n\r\n"), items({u"a", u""})},
        {"a lone line end", bytes("\r\n"), items({u""})},
        {"NUL ends the text", bytes("a\r\nb\0c\r\nd"), items({u"a", u"b"})},
        {"NUL right after a line end", bytes("a\r\n\0b"), items({u"a"})},
        {"nothing trimmed", bytes("  a  \r\n\tb\t"), items({u"  a  ", u"\tb\t"})},
        {"duplicates kept", bytes("a\r\na\r\n"), items({u"a", u"a"})},
        {"two paths", bytes("D:\\v\\a.avi\r\nD:\\v\\b.mpg\r\n"),
         items({u"D:\\v\\a.avi", u"D:\\v\\b.mpg"})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::parseListText(c.file), c.expected) << c.name;
    }
}

// Which encoding a list without a mark is read in: UTF-8 where it is well-formed UTF-8 as a whole;
// otherwise CP932 unless its lines make UTF-8 far more likely.
TEST(ListFileRead, EncodingChoice) {
    using fw::ListEncoding;
    const struct {
        const char* name;
        QByteArray file;
        ListEncoding encoding;
    } cases[] = {
        {"ASCII", bytes("/v/a.avi\r\n"), ListEncoding::Cp932},
        {"CP932 kanji", bytes("D:\\\x95\x5c\\\x83\x72\x83\x66\x83\x49.avi\r\n"),
         ListEncoding::Cp932},
        // Well-formed UTF-8 as a whole is UTF-8, whatever CP932 might make of it: half-width
        // katakana that happen to be UTF-8 ("ýı.avi") read as UTF-8.
        {"well-formed UTF-8 that is CP932 too", bytes("\xC3\xBD\xC4\xB1.avi\r\n"),
         ListEncoding::Utf8},
        {"an accent alone", bytes("/v/\xC3\xA9.mp4\n"), ListEncoding::Utf8},
        // The names of a walk, each alone in its list: accents and signs of two bytes.
        {"Voyage à Paris", bytes("Voyage \xC3\xA0 Paris.mp4\r\n"), ListEncoding::Utf8},
        {"1920×1080",
         bytes("1920\xC3\x97"
               "1080.mp4\r\n"),
         ListEncoding::Utf8},
        {"Concert «Live»", bytes("Concert \xC2\xABLive\xC2\xBB.mp4\r\n"), ListEncoding::Utf8},
        {"Live ©1985",
         bytes("Live \xC2\xA9"
               "1985.mp4\n"),
         ListEncoding::Utf8},
        {"UTF-8 kanji", bytes("/v/\xE8\xA1\xA8.avi\n"), ListEncoding::Utf8},
        {"UTF-8 emoji", bytes("\xF0\x9F\x8E\xAC.mp4\n"), ListEncoding::Utf8},
        {"UTF-8 accents in words", bytes("/v/caf\xC3\xA9.mp4\n/v/M\xC3\xBCller.mkv\n"),
         ListEncoding::Utf8},
        {"UTF-8 Cyrillic", bytes("/v/\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.mp4\n"),
         ListEncoding::Utf8},
        // A Linux list with one name of other bytes (CP932 "テスト" here): still UTF-8.
        {"UTF-8 with one stray name",
         bytes("/v/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.mp4\n"
               "/v/\xE3\x83\x93.mp4\n/v/\x83\x65\x83\x58\x83\x67.mp4\n"),
         ListEncoding::Utf8},
        // Not UTF-8 as a whole, one vote each: lists are CP932 first.
        {"one UTF-8 name, one stray: a tie", bytes("/v/\xE8\xA1\xA8.avi\n/v/\x95\x5c.avi\n"),
         ListEncoding::Cp932},
        // CP932 "映画.mp4" and "燿ア.mp4", whose second is well-formed UTF-8 by chance.
        {"CP932 with a line that is UTF-8 too: a tie",
         bytes("\x89\x66\x89\xE6.mp4\r\n\xE0\xA0\x83\x41.mp4\r\n"), ListEncoding::Cp932},
        // CP932 names outnumber one line that is well-formed UTF-8 by chance.
        {"CP932 with one line that is UTF-8 too",
         bytes("\x95\x5c.avi\r\n\x83\x72.avi\r\n\xE8\xA1\xA8.avi\r\n"), ListEncoding::Cp932},
        {"neither", bytes("a\xFF\xFE\r\n"), ListEncoding::Cp932},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::listEncodingOf(c.file), c.encoding) << c.name;
    }
}

TEST(ListFileRead, Encodings) {
    const ReadCase cases[] = {
        // "表" is 95 5C in CP932: the trail byte is no backslash.
        {"CP932 with a 5C trail byte", bytes("D:\\\x95\x5c\\a.avi\r\n"), items({u"D:\\表\\a.avi"})},
        {"CP932 backslash and tilde", bytes("C:\\~x\r\n"), items({u"C:\\~x"})},
        {"CP932 half-width katakana", bytes("\xb1\xb2.avi"), items({u"ｱｲ.avi"})},
        {"half-width katakana that are well-formed UTF-8 too", bytes("\xC3\xBD\xC4\xB1.avi"),
         items({u"ýı.avi"})},
        {"CP932 with a line that is UTF-8 too",
         bytes("\x89\x66\x89\xE6.mp4\r\n\xE0\xA0\x83\x41.mp4\r\n"),
         items({u"映画.mp4", u"燿ア.mp4"})},
        // The stray name keeps its bytes, so the file it names opens; the others read as UTF-8.
        // (Outvoted: with as many CP932 lines as UTF-8 ones, the list would be CP932.)
        {"UTF-8 with one stray name",
         bytes("/v/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.mp4\n/v/\xE3\x83\x93.mp4\n"
               "/v/\x83\x65.mp4\n"),
         items({u"/v/テスト.mp4", u"/v/ビ.mp4", u"/v/\xDC83\x65.mp4"})},
        {"CP932 NEC special", bytes("\x87\x40"), items({u"①"})},
        {"UTF-8 with mark",
         bytes("\xEF\xBB\xBF"
               "a\r\nb"),
         items({u"a", u"b"})},
        {"UTF-8 without mark", bytes("/v/\xE8\xA1\xA8.avi\n"), items({u"/v/表.avi"})},
        {"UTF-8 accents", bytes("/v/caf\xC3\xA9.mp4"), items({u"/v/café.mp4"})},
        // Bytes that are no CP932 text are kept as escaped bytes, U+DC00 + the byte.
        {"a byte that is no CP932",
         bytes("a\xFF"
               "b\r\nc"),
         items({u"a\xDCFF"
                u"b",
                u"c"})},
        {"a lead byte without trail", bytes("a\r\nb\x95"), items({u"a", u"b\xDC95"})},
        {"a lead byte before a blank", bytes("\x81 x"), items({u"\xDC81 x"})},
        // A byte-order mark of UTF-16 makes the whole file UTF-16: its NULs are no end.
        {"UTF-16 LE", bytes("\xFF\xFE/\0v\0\r\0\n\0\x68\x88.\0a\0"), items({u"/v", u"表.a"})},
        {"UTF-16 BE", bytes("\xFE\xFF\0a\0\n\0b"), items({u"a", u"b"})},
        {"UTF-16 with a NUL character",
         bytes("\xFF\xFE"
               "a\0\0\0b\0"),
         items({u"a"})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::parseListText(c.file), c.expected) << c.name;
    }
}

struct WriteCase {
    const char* name;
    QStringList items;
    QByteArray file;
};

TEST(ListFileWrite, Bytes) {
    const WriteCase cases[] = {
        {"empty list", {}, bytes("")},
        {"one item", items({u"D:\\v\\a.avi"}), bytes("D:\\v\\a.avi\r\n")},
        {"two paths, 24 bytes", items({u"D:\\v\\a.avi", u"D:\\v\\b.mpg"}),
         bytes("D:\\v\\a.avi\r\nD:\\v\\b.mpg\r\n")},
        {"empty item", items({u"", u"a"}), bytes("\r\na\r\n")},
        {"CP932 with a 5C trail byte", items({u"D:\\表\\a.avi"}), bytes("D:\\\x95\x5c\\a.avi\r\n")},
        {"CP932 kana", items({u"ビデオ", u"ｱ"}), bytes("\x83\x72\x83\x66\x83\x49\r\n\xb1\r\n")},
        // é has no CP932 form: the whole file goes UTF-8, never "?".
        {"outside CP932", items({u"ｱ", u"café"}), bytes("\xEF\xBD\xB1\r\ncaf\xC3\xA9\r\n")},
        {"emoji", items({u"🎬.mp4"}), bytes("\xF0\x9F\x8E\xAC.mp4\r\n")},
        // CP932 C3 A2 is well-formed UTF-8 too ("â"): UTF-8 instead.
        {"CP932 that is UTF-8 too", items({u"ﾃ｢"}), bytes("\xEF\xBE\x83\xEF\xBD\xA2\r\n")},
        // CP932 that would read back as UTF-8 ("Ва" in Cyrillic) is written as UTF-8 instead.
        {"CP932 that reads as UTF-8", items({u"ﾐ\uFF62ﾐｰﾐｱ"}),
         bytes("\xEF\xBE\x90\xEF\xBD\xA2\xEF\xBE\x90\xEF\xBD\xB0\xEF\xBE\x90\xEF\xBD\xB1\r\n")},
        // "¬" maps to CP932 one way only: it would read back as "￢". UTF-8 then.
        {"one-way CP932", items({u"¬"}), bytes("\xC2\xAC\r\n")},
        // Not UTF-8 as a whole, and no more UTF-8 lines than CP932 ones: marked.
        {"UTF-8 beside a name's own bytes", items({u"表", u"\xDC95\\"}),
         bytes("\xEF\xBB\xBF\xE8\xA1\xA8\r\n\x95\\\r\n")},
        {"the way back", items({u"￢"}), bytes("\x81\xCA\r\n")},
        {"name bytes beside UTF-8", items({u"caf\u00E9\xDCFF"}),
         bytes("\xEF\xBB\xBF"
               "caf\xC3\xA9\xFF\r\n")},
        {"leading mark kept", items({u"\uFEFFa"}),
         bytes("\xEF\xBB\xBF\xEF\xBB\xBF"
               "a\r\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::formatListText(c.items), c.file) << c.name;
    }
}

TEST(ListFile, RoundTripItemForItem) {
    const QStringList lists[] = {
        {},
        items({u""}),
        items({u"", u""}),
        items({u"a", u"", u"b"}),
        items({u"D:\\v\\a.avi", u"D:\\v\\a.avi", u"D:\\表\\ビデオ.mpg"}),
        items({u"/home/u/rec 12:00:00.mp4", u"  spaced  ", u"tab\there"}),
        items({u"ﾃ｢", u"ｱｲｳ"}),
        items({u"café", u"表", u"🎬"}),
        items({u"é", u"ﾃｽﾄｱ", u"¬", u"ı"}),
        items({u"Видео", u"ﾐｱﾐｲﾐｳ"}),
        items({u"表", u"\xDC83"
                      u"e"}),
        items({u"\uFEFF", u"x"}),
        items({u"①②", u"髙"}),
        items({u"/\xDCFF\xDCFE.avi", u"表\xDC81"}),
        // Bytes of a name that is no UTF-8 beside a name that needs UTF-8: a marked UTF-8 file.
        items({u"caf\u00E9\xDCFF.avi", u"\xDCFE"}),
    };
    for (const QStringList& list : lists) {
        EXPECT_EQ(fw::parseListText(fw::formatListText(list)), list)
            << list.join(u'|').toStdString();
    }
}

// A CP932 list with CR LF line ends saves back byte for byte, whatever bytes it holds.
TEST(ListFile, LoadThenSaveKeepsEveryByte) {
    QByteArray everyByte;
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n') {
            everyByte += static_cast<char>(b);
        }
    }
    const QByteArray files[] = {
        bytes("/v/\xFF\xFE.avi\r\n/v/ok.avi\r\n"),
        bytes("/v/\x95\x5c\x80\xA0\xFD.mpg\r\n"),
        // NEC and IBM duplicates: the same character under two codes; each keeps its own.
        bytes("\xED\x40\xFA\x5C\x87\x90\x81\xE0\r\n"),
        bytes("\x81\r\n\x81\x20\x81\x40\r\n"),
        everyByte + "\r\n" + everyByte.right(7) + "\r\n",
    };
    for (const QByteArray& file : files) {
        EXPECT_EQ(fw::formatListText(fw::parseListText(file)), file) << file.toHex().toStdString();
    }
}

// Lists earlier versions of this program wrote read back as they were written: CP932 where every
// name had a CP932 form that is no UTF-8, UTF-8 (marked where it would not pass as UTF-8 alone)
// otherwise.
TEST(ListFileRead, ListsEarlierVersionsWrote) {
    const ReadCase cases[] = {
        {"CP932 kanji and kana", bytes("D:\\\x95\x5c\\\x83\x72\x83\x66\x83\x49.avi\r\n\xb1\r\n"),
         items({u"D:\\表\\ビデオ.avi", u"ｱ"})},
        {"CP932 sign",
         bytes("1920\x81\x7e"
               "1080.mp4\r\n"),
         items({u"1920×1080.mp4"})},
        {"UTF-8 accents",
         bytes("Voyage \xC3\xA0 Paris.mp4\r\nLive \xC2\xA9"
               "1985.mp4\r\n"),
         items({u"Voyage à Paris.mp4", u"Live ©1985.mp4"})},
        {"marked UTF-8 accent",
         bytes("\xEF\xBB\xBF"
               "Voyage \xC3\xA0 Paris.mp4\r\n"),
         items({u"Voyage à Paris.mp4"})},
        {"marked one-way CP932", bytes("\xEF\xBB\xBF\xC2\xAC\r\n"), items({u"¬"})},
        {"UTF-8 words and kanji", bytes("caf\xC3\xA9\r\n\xE8\xA1\xA8\r\n\xF0\x9F\x8E\xAC\r\n"),
         items({u"café", u"表", u"🎬"})},
        {"marked UTF-8 with a name's own bytes",
         bytes("\xEF\xBB\xBF\xE8\xA1\xA8\r\n\x83"
               "e\r\n"),
         items({u"表", u"\xDC83"
                       u"e"})},
        {"UTF-8 with a stray outvoted",
         bytes("\xE8\xA1\xA8\r\n\xE3\x83\x93\r\n\x83"
               "e\r\n"),
         items({u"表", u"ビ",
                u"\xDC83"
                u"e"})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::parseListText(c.file), c.expected) << c.name;
    }
}

// Open a list, add a video, save: the names nobody touched keep every byte, in whichever
// encoding the list came.
TEST(ListFile, LoadAddSaveKeepsTheBytesOfEveryName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name without a CP932 form makes any list UTF-8: added to UTF-8 lists only.
    const QStringList anyList{QStringLiteral("/v/new.mp4"), QStringLiteral("/v/新作.mp4")};
    const QStringList utf8List = anyList + QStringList{QStringLiteral("/v/Crème brûlée 🎬.mp4")};
    const struct {
        QByteArray file;
        QStringList added;
    } cases[] = {
        {bytes("/v/Voyage \xC3\xA0 Paris.mp4\r\n"), utf8List},
        {bytes("/v/1920\xC3\x97"
               "1080.mp4\r\n"),
         utf8List},
        {bytes("/v/Concert \xC2\xABLive\xC2\xBB.mp4\r\n"), utf8List},
        {bytes("/v/Live \xC2\xA9"
               "1985.mp4\r\n"),
         utf8List},
        {bytes("/v/caf\xC3\xA9.mp4\r\n/v/\xE6\x98\xA0\xE7\x94\xBB.mp4\r\n"), utf8List},
        {bytes("\xEF\xBB\xBF/v/\xE8\xA1\xA8\r\n/v/\x83"
               "e\r\n"),
         utf8List},
        {bytes("/v/\x89\x66\x89\xE6.mp4\r\n/v/\xE0\xA0\x83\x41.mp4\r\n"), anyList},
        {bytes("/v/1920\x81\x7e"
               "1080.mp4\r\n"),
         anyList},
        {bytes("/v/\xFF\xFE.avi\r\n/v/\x95\x5c.avi\r\n"), anyList},
    };
    const QString path = dir.filePath(QStringLiteral("videos.lst"));
    // The mark is no name's: it comes and goes as the reader needs it.
    const auto names = [](QByteArray text) {
        return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    };
    for (const auto& c : cases) {
        for (const QString& added : c.added) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.file);
            file.close();
            fw::ListEncoding encoding = fw::ListEncoding::Cp932;
            QStringList list = fw::readListFile(path, &encoding);
            list.append(added);
            fw::writeListFile(path, list, encoding);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray saved = file.readAll();
            EXPECT_TRUE(names(saved).startsWith(names(c.file)))
                << c.file.toHex(' ').toStdString() << " + " << added.toStdString() << " became "
                << saved.toHex(' ').toStdString();
            EXPECT_EQ(fw::readListFile(path), list) << c.file.toHex(' ').toStdString();
        }
    }
}

TEST(ListFile, WritesAndReadsFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("videos.lst"));
    const QStringList list = items({u"/v/表.avi", u"", u"D:\\v\\b.mpg"});

    fw::writeListFile(path, list);
    EXPECT_EQ(fw::readListFile(path), list);

    // Replacing an existing file.
    fw::writeListFile(path, items({u"x"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes("x\r\n"));

    // Saving an empty list leaves 0 bytes.
    fw::writeListFile(path, {});
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(fw::readListFile(path), QStringList());
}

// What is no regular file is refused before a byte is read: a FIFO would block for good, a
// device such as /dev/zero never end. Names with a line break cannot be written.
TEST(ListFile, SpecialFilesAndLineBreaksAreRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.lst"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.lst"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& path : {fifo, zero, dir.path()}) {
        try {
            fw::readListFile(path);
            ADD_FAILURE() << path.toStdString() << ": read";
        } catch (const fw::FileError& e) {
            EXPECT_TRUE(e.message().contains(u'"' + path + u'"')) << e.message().toStdString();
        }
    }

    const QString list = dir.filePath(QStringLiteral("videos.lst"));
    fw::writeListFile(list, items({u"/v/a.avi"}));
    for (const char16_t* name : {u"/v/two\nlines.avi", u"/v/cr\rhere.avi"}) {
        try {
            fw::writeListFile(list, items({u"/v/b.avi", name}));
            ADD_FAILURE() << "written";
        } catch (const fw::FileError& e) {
            EXPECT_TRUE(e.message().contains(u"line break")) << e.message().toStdString();
        }
    }
    QFile old(list);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), bytes("/v/a.avi\r\n"));

    // A replaced list keeps its mode.
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(list, readOnly));
    fw::writeListFile(list, items({u"/v/c.avi"}));
    EXPECT_EQ(QFileInfo(list).permissions() & QFile::Permissions(0x7077), readOnly);
}

// A list saved over a private one: its temporary is never readable by others, not even while
// it is written. Watched as it is made, in a list large enough to take a while to write.
TEST(ListFile, ATemporaryIsNeverReadableByOthers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("private.lst"));
    fw::writeListFile(path, items({u"/v/a.avi"}));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    const mode_t oldMask = ::umask(022);

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE), 0);
    std::optional<mode_t> seen;
    std::thread watcher([&] {
        alignas(inotify_event) char buffer[4096];
        pollfd poll{watch, POLLIN, 0};
        if (::poll(&poll, 1, 20000) != 1 || ::read(watch, buffer, sizeof buffer) <= 0) {
            return;
        }
        const auto* event = reinterpret_cast<const inotify_event*>(buffer);
        struct stat info {};
        const QByteArray made = QFile::encodeName(dir.path()) + '/' + event->name;
        if (::stat(made.constData(), &info) == 0) {
            seen = info.st_mode & 0777;
        }
    });
    const QStringList many(400000, QStringLiteral("/home/user/Videos/holiday 2026/day one/"
                                                  "clip with a rather long name.mp4"));
    fw::writeListFile(path, many);
    watcher.join();
    ::close(watch);
    ::umask(oldMask);
    ASSERT_TRUE(seen.has_value()) << "the temporary was not seen";
    EXPECT_EQ(*seen, 0600u) << std::oct << *seen;
    struct stat saved {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, 0600u);
}

// A list saved onto a FIFO (no reader) or a device is refused at once with a message naming the
// file; the FIFO stays a FIFO.
TEST(ListFile, SavingOntoWhatIsNoRegularFileIsRefusedAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.lst"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.filePath(QStringLiteral("null.lst"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    for (const QString& path : {fifo, device}) {
        auto saving = std::async(std::launch::async, [&]() -> QString {
            try {
                fw::writeListFile(path, items({u"/v/a.avi"}));
                return QStringLiteral("written");
            } catch (const fw::FileError& e) {
                return e.message();
            }
        });
        if (saving.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A reader lets the blocked save go, and the test end.
            const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            ADD_FAILURE() << path.toStdString() << ": the save waits for a reader";
            saving.wait();
            ::close(reader);
            continue;
        }
        const QString message = saving.get();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot create file \"") + path + u'"'))
            << message.toStdString();
        EXPECT_TRUE(message.contains(u"not a regular file")) << message.toStdString();
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Runs write as a user who may write the list but not its folder: as that user where we are
// not root, else in a child process that gives up root for "nobody".
bool writesAsOtherUser(const QString& folder, const QString& list,
                       const std::function<void()>& write) {
    if (::geteuid() != 0) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        bool ok = true;
        try {
            write();
        } catch (const fw::FileError&) {
            ok = false;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return ok;
    }
    constexpr uid_t nobody = 65534;
    if (::chown(list.toLocal8Bit().constData(), nobody, nobody) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(2);
        }
        try {
            write();
        } catch (const fw::FileError&) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder that takes no temporary file, a list there that may be written: written in place.
TEST(ListFile, WritesInPlaceWhereNoTemporaryCanBeMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shared")));
    const QString path = folder + QStringLiteral("/videos.lst");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(dir.path(), everyone);
    QFile::setPermissions(folder, everyone);
    QFile::setPermissions(path, everyone | QFile::WriteOther);

    EXPECT_TRUE(writesAsOtherUser(folder, path, [&] {
        fw::writeListFile(path, items({u"/v/a.avi", u"/v/b.avi"}));
    }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes("/v/a.avi\r\n/v/b.avi\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("videos.lst")});
}

// A file that cannot be opened or created is an error that names it; nothing is left behind.
TEST(ListFile, FailuresNameTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.lst"));
    const QString noDir = dir.filePath(QStringLiteral("no/such/dir/out.lst"));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString underFile = dir.filePath(QStringLiteral("plain/out.lst"));

    struct Case {
        const char* name;
        std::function<void()> run;
        QString path;
        const char* verb;
    };
    const Case cases[] = {
        {"read missing", [&] { fw::readListFile(missing); }, missing, "Cannot open file"},
        {"read folder", [&] { fw::readListFile(dir.path()); }, dir.path(), "Cannot open file"},
        {"write into missing folder", [&] { fw::writeListFile(noDir, items({u"a"})); }, noDir,
         "Cannot create file"},
        {"write under a file", [&] { fw::writeListFile(underFile, items({u"a"})); }, underFile,
         "Cannot create file"},
        {"write over a folder", [&] { fw::writeListFile(dir.path(), items({u"a"})); }, dir.path(),
         "Cannot create file"},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const fw::FileError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(c.verb))) << c.name;
            EXPECT_TRUE(e.message().contains(u'"' + c.path + u'"'))
                << c.name << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("plain")});
}

} // namespace
