/*
 * Tests the HTML catalogue: the page text built from a list of videos (entries, links relative to
 * the page or as file URLs, escaping, image numbering), its CP932 encoding, the JPEG writer's
 * output and failures, the export that writes one JPEG per strip and then the page, and the
 * settings dialog. The helpers entry and page build the expected text the same way the page is
 * laid out, so each test compares whole pages or exact fragments. readJpegHeader walks the written
 * file's marker segments, and ListSink feeds the export from plain lists while recording the
 * labels, progress and message pumps it receives. The export tests snapshot a folder before a
 * failing run and compare it afterwards, byte for byte.
 */
#include "Htmlconfigfrm.h"
#include "fileerror.h"
#include "htmlexport.h"
#include "htmlpage.h"
#include "jpegwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using fw::PathRules;
using fw::PathSyntax;

// The path syntax is passed in explicitly, so Windows and POSIX path handling are both checked
// whatever system the tests run on.
const PathRules windows(PathSyntax::Windows);
const PathRules posix(PathSyntax::Posix);

// The page's fixed lines, written out as the catalogue format has them.
const QString kHeader = QStringLiteral(
    "<html>\r\n"
    "\t<head>\r\n"
    "\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">\r\n"
    "\t\t<meta name=\"GENERATOR\" content=\"Varnholt Framewick V0.8A Designed by Quillmore \">\r\n"
    "\t\t<title>VideoList</title>\r\n"
    "\t</head>\r\n"
    "\t<body text=white link=white alink=white vlink=white bgcolor=black>\r\n"
    "\t\t<table align=center>\r\n"
    "\t\t\t<tr>\r\n"
    "\t\t\t\t<td>\r\n");
// Every line ends in CRLF, like the header. A page with no entries is exactly kHeader followed by
// kFooter.
const QString kFooter =
    QStringLiteral("\t\t\t\t</td>\r\n"
                   "\t\t\t</tr>\r\n"
                   "\t\t</table>\r\n"
                   "\t\t<a href=\"https://framewick.example.org/\">\r\n"
                   "\t\t\t<p align=center>\r\n"
                   "\t\t\t\tVarnholt Framewick  V0.8A<br>Designed by Quillmore\r\n"
                   "\t\t\t</p>\r\n"
                   "\t\t</a>\r\n"
                   "\t</body>\r\n"
                   "</html>\r\n");

// Expected lines for one video. A null link (the default) gives no anchor. The check is isNull,
// not isEmpty, so an empty but non-null link would still produce an anchor.
QString entry(const QString& name, const QString& image, const QString& link = QString()) {
    QString lines;
    if (!link.isNull()) {
        lines += QStringLiteral("\t\t\t\t\t<a href=\"") + link + QStringLiteral("\">\r\n");
    }
    lines += QStringLiteral("\t\t\t\t\t\t") + name + QStringLiteral("<br><img src=\"") + image +
             QStringLiteral("\"><br><br>\r\n");
    if (!link.isNull()) {
        lines += QStringLiteral("\t\t\t\t\t</a>\r\n");
    }
    return lines;
}

// A null cwd (the default) gives no current folder, so relative list paths have nothing to be
// resolved against.
QString page(const QString& pagePath, const QStringList& videos, bool links, const PathRules& rules,
             const QString& cwd = QString()) {
    fw::HtmlPageInput input;
    input.page = pagePath;
    input.videos = videos;
    input.links = links;
    input.currentDir = cwd;
    return fw::htmlPageText(input, rules);
}

TEST(HtmlPage, EmptyListIsHeaderAndFooter) {
    EXPECT_EQ(page(QStringLiteral("D:\\web\\videos.html"), {}, true, windows), kHeader + kFooter);
}

// The link targets of the Windows examples, and the plain entries without links.
TEST(HtmlPage, WindowsEntries) {
    const QStringList videos{"D:\\web\\trip.avi", "d:\\WEB\\Clips\\trip.avi",
                             "D:\\movies\\trip.avi", "E:\\movies\\trip.avi", "clips\\a.avi"};
    const QString cat = QStringLiteral("D:\\web\\cat.html");
    EXPECT_EQ(page(cat, videos, true, windows),
              kHeader + entry("trip.avi", "cat/img000.jpg", "trip.avi") +
                  entry("trip.avi", "cat/img001.jpg", "Clips/trip.avi") +
                  entry("trip.avi", "cat/img002.jpg", "../movies/trip.avi") +
                  entry("trip.avi", "cat/img003.jpg", "file:///E:\\movies\\trip.avi") +
                  entry("a.avi", "cat/img004.jpg", "file:///clips\\a.avi") + kFooter);
    // Without links, each entry is just the name and its image line.
    EXPECT_EQ(page(cat, videos.mid(0, 2), false, windows),
              kHeader + entry("trip.avi", "cat/img000.jpg") + entry("trip.avi", "cat/img001.jpg") +
                  kFooter);
    // Only the last extension is cut to name the image folder: cat.old.html gives cat.old.
    EXPECT_EQ(page(QStringLiteral("D:\\web\\cat.old.html"), {"D:\\web\\a.avi"}, false, windows),
              kHeader + entry("a.avi", "cat.old/img000.jpg") + kFooter);
}

// Names reach the page as text and links as URLs: markup and URL syntax are escaped, ":" is a
// plain character of a Linux name.
TEST(HtmlPage, NamesAreEscaped) {
    const QString cat = QStringLiteral("/srv/web/cat.html");
    struct Case {
        const char16_t* video;
        const char16_t* name;
        const char16_t* link;
    };
    // The name is HTML-escaped and the link is percent-encoded and then HTML-escaped, so "&"
    // appears as "&amp;" in both. ":" becomes %3A because a colon in a relative URL's first
    // segment would be read as a scheme. Sub-delimiters such as ~'()+@=;,!$* and non-ASCII letters
    // are kept as they are. Control characters and U+0085 are encoded as their UTF-8 bytes, for
    // example %C2%85.
    const Case cases[] = {
        {u"/srv/web/my trip.avi", u"my trip.avi", u"my%20trip.avi"},
        {u"/srv/web/Tom & Jerry.avi", u"Tom &amp; Jerry.avi", u"Tom%20&amp;%20Jerry.avi"},
        {u"/srv/web/<script>alert(1)<.avi", u"&lt;script&gt;alert(1)&lt;.avi",
         u"%3Cscript%3Ealert(1)%3C.avi"},
        {u"/srv/web/say \"hi\".avi", u"say &quot;hi&quot;.avi", u"say%20%22hi%22.avi"},
        {u"/srv/web/#1 100% what?.avi", u"#1 100% what?.avi", u"%231%20100%25%20what%3F.avi"},
        {u"/srv/web/rec 12:00.avi", u"rec 12:00.avi", u"rec%2012%3A00.avi"},
        {u"/srv/web/a:b.avi", u"a:b.avi", u"a%3Ab.avi"},
        // A Linux name's backslash, blanks at its ends and control characters: browsers would
        // turn the first into "/" and drop the others.
        {u"/srv/web/d/e\\f.avi", u"e\\f.avi", u"d/e%5Cf.avi"},
        {u"/srv/web/ a.avi ", u" a.avi ", u"%20a.avi%20"},
        {u"/srv/web/t\tab\u0085.avi", u"t\tab\u0085.avi", u"t%09ab%C2%85.avi"},
        {u"/srv/web/[x]{y}|`^.avi", u"[x]{y}|`^.avi", u"%5Bx%5D%7By%7D%7C%60%5E.avi"},
        {u"/srv/web/~user's (1)+@=;,!$*.avi", u"~user's (1)+@=;,!$*.avi",
         u"~user's%20(1)+@=;,!$*.avi"},
        {u"/srv/表/ビデオ.avi", u"ビデオ.avi", u"../表/ビデオ.avi"},
    };
    for (const Case& c : cases) {
        const QString video = QString::fromUtf16(c.video);
        const QString text = page(cat, {video}, true, posix);
        const QString name = QString::fromUtf16(c.name);
        EXPECT_TRUE(text.contains(QStringLiteral("\t\t\t\t\t\t") + name + QStringLiteral("<br>")))
            << video.toStdString();
        if (c.link != nullptr) {
            EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"") + QString::fromUtf16(c.link) +
                                      QStringLiteral("\">")))
                << video.toStdString() << "\n"
                << text.toStdString();
        }
        // A name made of markup must never reach the page as a raw tag.
        EXPECT_FALSE(text.contains(u"<script>"));
    }
    // The page's own name goes into the image references the same way.
    EXPECT_EQ(fw::htmlImageReference(QStringLiteral("/srv/web/a#b:c.html"), 0, posix),
              QStringLiteral("a%23b%3Ac/img000.jpg"));
    // The page's own name is escaped in the img src, so x&y.html gives x&amp;y/.
    EXPECT_TRUE(page(QStringLiteral("/srv/web/x&y.html"), {"/srv/web/a.avi"}, false, posix)
                    .contains(u"<img src=\"x&amp;y/img000.jpg\">"));
}

TEST(HtmlPage, RelativeListPathsResolveAgainstTheCurrentFolder) {
    // Relative list paths are first made absolute against /srv/web and then relative to the page's
    // folder. For example, ../b.mpg becomes /srv/b.mpg, which from /srv/web is again ../b.mpg.
    const QString text = page(QStringLiteral("/srv/web/cat.html"), {"clips/a.avi", "../b.mpg"},
                              true, posix, QStringLiteral("/srv/web"));
    EXPECT_TRUE(text.contains(u"<a href=\"clips/a.avi\">"));
    EXPECT_TRUE(text.contains(u"<a href=\"../b.mpg\">"));
}

TEST(HtmlPage, NumberingAndJpegPaths) {
    const QString p = QStringLiteral("D:\\web\\videos.html");
    // Numbers are padded to three digits and simply widen from 1000 on, so names stay unique past
    // 999.
    const std::pair<int, const char*> cases[] = {{0, "img000"},    {9, "img009"},   {10, "img010"},
                                                 {99, "img099"},   {100, "img100"}, {999, "img999"},
                                                 {1000, "img1000"}};
    for (const auto& [index, name] : cases) {
        // The file path uses the syntax's separator, while the reference inside the page always
        // uses "/".
        EXPECT_EQ(fw::htmlJpegPath(p, index, windows),
                  QStringLiteral("D:\\web\\videos\\%1.jpg").arg(QLatin1String(name)));
        EXPECT_EQ(fw::htmlImageReference(p, index, windows),
                  QStringLiteral("videos/%1.jpg").arg(QLatin1String(name)));
    }
    // A page path with no extension names the image folder itself.
    EXPECT_EQ(fw::htmlJpegPath(QStringLiteral("/srv/web/videos"), 3, posix),
              QStringLiteral("/srv/web/videos/img003.jpg"));
}

TEST(HtmlPage, EncodedAsCp932WithReferences) {
    // "¬" has a CP932 form one way only (it would read back as "￢"): a reference too.
    const QString text = QStringLiteral("表ｱ~\\ é🎬 &amp; ¬￢\r\n");
    // Characters CP932 can represent become its bytes. Others become decimal references, for
    // example é (U+00E9) gives &#233; and U+1F3AC gives &#127916;. An existing "&amp;" is passed
    // through without being escaped again.
    EXPECT_EQ(fw::encodeHtmlPage(text),
              QByteArray("\x95\x5c\xb1~\\ &#233;&#127916; &amp; &#172;\x81\xca\r\n"));
    // The page carries no UTF-8 byte order mark.
    EXPECT_FALSE(fw::encodeHtmlPage(kHeader + kFooter).startsWith("\xEF\xBB\xBF"));
}

// Defaults of false or zero mean the marker or field was not found before the scan stopped.
struct JpegFacts {
    bool soi = false;
    bool jfif = false;
    int sofMarker = 0;
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
};

// Each segment is FF, a marker byte, then a big-endian length that counts its own two bytes. The
// scan starts after the two SOI bytes and stops at the first non-FF byte or when fewer than four
// bytes are left.
JpegFacts readJpegHeader(const QByteArray& data) {
    JpegFacts facts;
    facts.soi = data.startsWith("\xFF\xD8");
    qsizetype i = 2;
    while (i + 4 <= data.size() && static_cast<uchar>(data[i]) == 0xFF) {
        const int marker = static_cast<uchar>(data[i + 1]);
        const int length = (static_cast<uchar>(data[i + 2]) << 8) | static_cast<uchar>(data[i + 3]);
        // APP0 with the identifier "JFIF" plus NUL straight after its length marks a JFIF file.
        if (marker == 0xE0 && data.mid(i + 4, 5) == QByteArray("JFIF\0", 5)) {
            facts.jfif = true;
        }
        // C0 to CF are the frame headers, except C4, C8 and CC, which are the Huffman table,
        // reserved and arithmetic conditioning markers. The frame header is read as precision,
        // height, width and component count, in that order.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            facts.sofMarker = marker;
            facts.precision = static_cast<uchar>(data[i + 4]);
            facts.height = (static_cast<uchar>(data[i + 5]) << 8) | static_cast<uchar>(data[i + 6]);
            facts.width = (static_cast<uchar>(data[i + 7]) << 8) | static_cast<uchar>(data[i + 8]);
            facts.components = static_cast<uchar>(data[i + 9]);
            break;
        }
        // For example, an APP0 at offset 2 with length 16 moves the scan to offset 20.
        i += 2 + length;
    }
    return facts;
}

// For a width of 600, columns 0 to 199 are red, 200 to 399 green and the rest black. The tests
// sample (50, 20), well inside the red third.
QImage testStrip(QSize size) {
    QImage strip(size, QImage::Format_RGB32);
    QPainter painter(&strip);
    painter.fillRect(strip.rect(), Qt::black);
    painter.fillRect(QRect(0, 0, size.width() / 3, size.height()), QColor(200, 30, 30));
    painter.fillRect(QRect(size.width() / 3, 0, size.width() / 3, size.height()),
                     QColor(30, 200, 30));
    return strip;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable or missing file yields an empty array, which never matches any expected
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(JpegWriter, BaselineColourJfifOfTheStripSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage strip = testStrip({600, 46});
    qint64 sizes[2] = {};
    int n = 0;
    // The same strip is written at the lowest and highest quality, and the lower setting must give
    // the smaller file.
    for (int quality : {10, 100}) {
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(quality));
        fw::writeJpeg(strip, path, quality);
        const QByteArray data = readAll(path);
        const JpegFacts facts = readJpegHeader(data);
        EXPECT_TRUE(facts.soi);
        EXPECT_TRUE(facts.jfif);
        // SOF0 (0xC0) with 8-bit precision is baseline sequential.
        EXPECT_EQ(facts.sofMarker, 0xC0) << "baseline sequential";
        EXPECT_EQ(facts.precision, 8);
        EXPECT_EQ(facts.width, 600);
        EXPECT_EQ(facts.height, 46);
        EXPECT_EQ(facts.components, 3);
        const QImage decoded(path);
        ASSERT_EQ(decoded.size(), QSize(600, 46));
        const QRgb red = decoded.pixel(50, 20);
        EXPECT_GT(qRed(red), 150);
        EXPECT_LT(qGreen(red), 80);
        sizes[n++] = data.size();
    }
    EXPECT_LT(sizes[0], sizes[1]);
}

TEST(JpegWriter, FailureNamesTheFileAndLeavesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("no/such/dir/img000.jpg"));
    try {
        fw::writeJpeg(testStrip({60, 46}), path, 50);
        ADD_FAILURE() << "written";
    } catch (const fw::FileError& error) {
        // The message must start with the full path of the file that could not be created.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot create file \"") + path))
            << error.message().toStdString();
    }
    // A device that is full: the write fails and the device stays a device.
    if (QFileInfo(QStringLiteral("/dev/full")).exists()) {
        // Writing to /dev/full fails with no space left. The device must still not be a regular
        // file afterwards, so the writer did not replace it.
        EXPECT_THROW(fw::writeJpeg(testStrip({600, 460}), QStringLiteral("/dev/full"), 100),
                     fw::FileError);
        EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
    }
    // An old image stays as it was when the new one cannot be written.
    const QString old = dir.filePath(QStringLiteral("old.jpg"));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // A null image cannot be encoded. The file already at that path must keep its three bytes.
    EXPECT_THROW(fw::writeJpeg(QImage(), old, 50), fw::FileError);
    EXPECT_EQ(readAll(old), QByteArray("old"));
}

// There are more items than strips in some tests. imageCount comes from the strips alone, and
// every label, progress value and pump is recorded for checking.
class ListSink : public fw::HtmlExportSink {
public:
    int imageCount() override { return static_cast<int>(strips.size()); }
    QImage image(int index) override { return strips.at(index); }
    QString item(int index) override { return items.at(index); }
    void setLabel(const QString& text) override { labels << text; }
    void setProgress(int percent) override { progress.push_back(percent); }
    void pumpMessages() override { ++pumps; }

    QStringList items;
    QList<QImage> strips;
    QStringList labels;
    std::vector<int> progress;
    int pumps = 0;
};

TEST(HtmlExport, WritesJpegsThenThePage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ListSink sink;
    sink.items = {"/v/a.avi", "/v/b.avi", "/v/c.avi", "/v/no strip.avi"};
    sink.strips = {testStrip({600, 46}), testStrip({600, 46}), testStrip({600, 46})};
    fw::HtmlExport run;
    run.page = dir.filePath(QStringLiteral("videos.html"));
    run.quality = 80;
    fw::exportHtmlCatalog(run, sink, posix);

    const QString images = dir.filePath(QStringLiteral("videos"));
    EXPECT_EQ(QDir(images).entryList(QDir::Files),
              (QStringList{"img000.jpg", "img001.jpg", "img002.jpg"}));
    // Progress is reported before each image as index times 100 over the count, with integer
    // division: 0, 33 and 66 for three images.
    EXPECT_EQ(sink.progress, (std::vector<int>{0, 33, 66}));
    EXPECT_EQ(sink.pumps, 3);
    // The label names the full path of the JPEG being written.
    EXPECT_EQ(sink.labels.first(), images + QStringLiteral("/img000.jpgを出力中"));
    // Only the items that have strips.
    EXPECT_EQ(readAll(run.page), fw::encodeHtmlPage(kHeader + entry("a.avi", "videos/img000.jpg") +
                                                    entry("b.avi", "videos/img001.jpg") +
                                                    entry("c.avi", "videos/img002.jpg") + kFooter));

    // Again with one strip: the page is replaced, and only its own image remains.
    sink.strips = {testStrip({600, 46})};
    // A second run with one strip must remove img001 and img002 from the first run.
    fw::exportHtmlCatalog(run, sink, posix);
    EXPECT_EQ(QDir(images).entryList(QDir::Files), QStringList{"img000.jpg"});
    EXPECT_EQ(readAll(run.page),
              fw::encodeHtmlPage(kHeader + entry("a.avi", "videos/img000.jpg") + kFooter));
}

// Everything in a folder, hidden files and folders included.
QStringList allIn(const QString& folder) {
    // Hidden entries are listed too, so any temporary file or folder left behind by a failed
    // export would show up in the comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A re-export that fails part-way (here a strip that cannot be encoded; on a user's disk a full
// disk or a page that cannot be written) leaves the page and every image of the one before as
// they were; a successful one keeps the files others put into the image folder.
TEST(HtmlExport, FailedReexportLeavesThePreviousCatalogueWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto solid = [](QColor colour) {
        QImage strip(600, 46, QImage::Format_RGB32);
        strip.fill(colour);
        return strip;
    };
    ListSink sink;
    sink.items = {"/v/a.avi", "/v/b.avi", "/v/c.avi"};
    sink.strips = {solid(Qt::red), solid(Qt::green), solid(Qt::blue)};
    fw::HtmlExport run;
    run.page = dir.filePath(QStringLiteral("videos.html"));
    fw::exportHtmlCatalog(run, sink, posix);
    const QString images = dir.filePath(QStringLiteral("videos"));
    QFile notes(images + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("mine");
    notes.close();
    // Snapshot of the previous catalogue: the folder listing, the page bytes, and every image
    // including the user's notes.txt. Each failing run is compared against it.
    const QStringList before = allIn(dir.path());
    const QByteArray pageBefore = readAll(run.page);
    QList<QByteArray> imagesBefore;
    for (const QString& name : allIn(images)) {
        imagesBefore.append(readAll(images + u'/' + name));
    }

    struct Case {
        const char* what;
        QList<QImage> strips;
        QStringList items;
        bool pageBlocked;
    };
    const Case failures[] = {
        {"the second strip fails",
         {solid(Qt::white), QImage(), solid(Qt::white)},
         sink.items,
         false},
        {"the page cannot be written", {solid(Qt::white)}, {"/v/a.avi"}, true},
    };
    for (const Case& failure : failures) {
        SCOPED_TRACE(failure.what);
        ListSink again;
        again.items = failure.items;
        again.strips = failure.strips;
        if (failure.pageBlocked) {
            // A folder where the page belongs: the images are done when its write fails.
            ASSERT_TRUE(QFile::rename(run.page, run.page + QStringLiteral(".kept")));
            ASSERT_TRUE(QDir().mkdir(run.page));
        }
        EXPECT_THROW(fw::exportHtmlCatalog(run, again, posix), fw::FileError);
        if (failure.pageBlocked) {
            ASSERT_TRUE(QDir().rmdir(run.page));
            ASSERT_TRUE(QFile::rename(run.page + QStringLiteral(".kept"), run.page));
        }
        EXPECT_EQ(allIn(dir.path()), before);
        EXPECT_EQ(readAll(run.page), pageBefore);
        QList<QByteArray> imagesAfter;
        for (const QString& name : allIn(images)) {
            imagesAfter.append(readAll(images + u'/' + name));
        }
        // The images, in name order, must still be the earlier red, green and blue strips and the
        // user's file, byte for byte.
        EXPECT_EQ(imagesAfter, imagesBefore);
    }

    // An image folder the user moved elsewhere and linked: the folder behind the link is
    // replaced, the link stays.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    const QString linked = dir.filePath(QStringLiteral("linked.html"));
    // The image folder's name is a symlink to elsewhere. The export must write into the linked
    // folder and leave the symlink in place.
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath(QStringLiteral("linked"))));
    fw::HtmlExport linkedRun = run;
    linkedRun.page = linked;
    fw::exportHtmlCatalog(linkedRun, sink, posix);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("linked"))).isSymLink());
    EXPECT_EQ(allIn(elsewhere), (QStringList{"img000.jpg", "img001.jpg", "img002.jpg"}));
    QFile::remove(linked);
    QFile::remove(dir.filePath(QStringLiteral("linked")));
    QDir(elsewhere).removeRecursively();

    // A shorter export that succeeds: its own image, and the user's file kept.
    ListSink shorter;
    shorter.items = {"/v/a.avi"};
    shorter.strips = {solid(Qt::white)};
    fw::exportHtmlCatalog(run, shorter, posix);
    // Only the page and its folder remain, so the successful run left no temporary entries behind.
    EXPECT_EQ(allIn(dir.path()), (QStringList{"videos", "videos.html"}));
    // img001 and img002 are gone, but the user's notes.txt survives.
    EXPECT_EQ(allIn(images), (QStringList{"img000.jpg", "notes.txt"}));
    EXPECT_EQ(readAll(images + QStringLiteral("/notes.txt")), QByteArray("mine"));
    // The strip is solid white, so high lightness shows the new image replaced the red one.
    EXPECT_EQ(QImage(images + QStringLiteral("/img000.jpg")).pixelColor(300, 23).lightness() > 240,
              true);
}

TEST(HtmlExport, Failures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ListSink sink;
    sink.items = {"/v/a.avi"};
    sink.strips = {testStrip({600, 46})};
    fw::HtmlExport run;

    // A file where the image directory belongs: the first JPEG fails, naming the folder and
    // the system's reason, and no page is written.
    QFile(dir.filePath("blocked")).open(QIODevice::WriteOnly);
    run.page = dir.filePath(QStringLiteral("blocked.html"));
    try {
        fw::exportHtmlCatalog(run, sink, posix);
        ADD_FAILURE() << "exported";
    } catch (const fw::FileError& error) {
        // The message quotes the folder path with a trailing slash, followed by the system's text
        // for the error.
        EXPECT_EQ(error.message(), QStringLiteral("Cannot create folder \"%1\". %2")
                                       .arg(dir.filePath(QStringLiteral("blocked/")),
                                            QString::fromLocal8Bit(std::strerror(ENOTDIR))));
    }
    EXPECT_FALSE(QFile::exists(run.page));

    // With no entry nothing needs the directory: the page is written.
    ListSink empty;
    // With no entries the folder is never created, so the blocking file does not matter.
    fw::exportHtmlCatalog(run, empty, posix);
    EXPECT_EQ(readAll(run.page), fw::encodeHtmlPage(kHeader + kFooter));

    // A page path without extension: the image directory takes its name, so the page cannot
    // be written there. The failed export takes away the folder it made, images and all.
    run.page = dir.filePath(QStringLiteral("bare"));
    try {
        // Here the image folder's path equals the page path, so once the folder exists the page
        // cannot be written there. The folder that was created must be removed, images and all.
        fw::exportHtmlCatalog(run, sink, posix);
        ADD_FAILURE() << "exported";
    } catch (const fw::FileError& error) {
        EXPECT_TRUE(error.message().contains(u'"' + run.page + u'"'))
            << error.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bare"))));

    // A page path that is a folder.
    run.page = dir.path();
    try {
        // The page path is an existing folder, so the page write fails even with no images.
        fw::exportHtmlCatalog(run, empty, posix);
        ADD_FAILURE() << "exported";
    } catch (const fw::FileError& error) {
        EXPECT_TRUE(error.message().contains(u'"' + run.page + u'"'))
            << error.message().toStdString();
    }
}

TEST(HtmlConfigForm, FreshDialogAndItsLabel) {
    // Two rounds check that a second dialog starts from the defaults, not from the first dialog's
    // changes.
    for (int round = 0; round < 2; ++round) {
        THTMLConfigForm dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("HTML出力設定"));
        EXPECT_EQ(dialog.Label->text(), QStringLiteral("JPG圧縮率:50%"));
        EXPECT_FALSE(dialog.LinkCheck->isChecked());
        EXPECT_EQ(dialog.CompressionQualityTrackBar->value(), 50);
        EXPECT_EQ(dialog.CompressionQualityTrackBar->tickInterval(), 1);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);

        // Out-of-range values are clamped: 1000 shows 100 and 0 shows the minimum, 10.
        dialog.CompressionQualityTrackBar->setValue(1000);
        EXPECT_EQ(dialog.Label->text(), QStringLiteral("JPG圧縮率:100%"));
        dialog.CompressionQualityTrackBar->setValue(0);
        EXPECT_EQ(dialog.Label->text(), QStringLiteral("JPG圧縮率:10%"));
        dialog.show();
        QTest::keyClick(dialog.CompressionQualityTrackBar, Qt::Key_Right);
        EXPECT_EQ(dialog.Label->text(), QStringLiteral("JPG圧縮率:11%"));
        // From 11, one page step lands on 13, so the page step here is 2.
        QTest::keyClick(dialog.CompressionQualityTrackBar, Qt::Key_PageUp);
        EXPECT_EQ(dialog.CompressionQualityTrackBar->value(), 13);
        dialog.LinkCheck->setChecked(true);
        // Clicking OK closes the dialog, since it has no close button or system menu.
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
