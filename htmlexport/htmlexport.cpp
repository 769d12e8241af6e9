/*
 * Writes each strip's JPEG under its final file name into a staged folder kept by
 * FolderReplacement, and then swaps that folder in with the page. Errors name the final path
 * rather than the staged one. reuseStrip links or copies an earlier export's JPEG instead of
 * encoding it again. finish writes the stored files, then the page inside the folder swap.
 * exportHtmlCatalog drives one writer over the sink, reporting progress between strips.
 */
#include "htmlexport.h"

#include "fileerror.h"
#include "filenames.h"
#include "folderswap.h"
#include "htmlpage.h"
#include "jpegwriter.h"
#include "keptcatalogue.h"
#include "safewrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QRegularExpression>

#include <unistd.h>

namespace fw {

namespace {

// The image directory's files an export writes: what an earlier export left of them goes.
bool isCatalogueFile(const QByteArray& name) {
    // At least three digits follow img, so numbers past 999 still match.
    static const QRegularExpression image(QStringLiteral("^img\\d{3,}\\.jpg$"));
    return name == kKeptFileName || image.match(QString::fromLatin1(name)).hasMatch();
}

} // namespace

HtmlCatalogWriter::HtmlCatalogWriter(HtmlExport exportRun, const PathRules& rules)
    : m_run(std::move(exportRun))
    , m_rules(rules)
    // Not reported here: with an entry, the first JPEG write fails and names the folder.
    , m_images(std::make_unique<FolderReplacement>(rules.imageDirectory(m_run.page))) {
    m_images->setOwnFiles(isCatalogueFile);
}

HtmlCatalogWriter::~HtmlCatalogWriter() = default;

void HtmlCatalogWriter::writeStrip(int index, const QImage& strip) const {
    QImage work(strip.size(), QImage::Format_RGB888);
    {
        QPainter painter(&work);
        // Source mode copies the strip over the uninitialised image instead of blending, so any
        // alpha is dropped rather than mixed with leftover bytes.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, strip);
    }
    // The staged folder is made at construction; if that failed, every strip throws the failure
    // recorded then.
    if (!m_images->made()) {
        throw FileError(m_images->failure());
    }
    try {
        writeJpeg(work, stagedJpegPath(index), m_run.quality);
    } catch (const FileError& error) {
        // Named where the user will look for it.
        throw FileError(QString(error.message()).replace(stagedJpegPath(index), jpegPath(index)));
    }
}

QString HtmlCatalogWriter::jpegPath(int index) const {
    return htmlJpegPath(m_run.page, index, m_rules);
}

QString HtmlCatalogWriter::stagedJpegPath(int index) const {
    // The staged file keeps the final file name, so the swap leaves each JPEG where the page
    // refers to it.
    return m_images->newFolder() + m_rules.fileName(jpegPath(index));
}

bool HtmlCatalogWriter::reuseStrip(int index, int oldIndex) const {
    if (!m_images->made()) {
        return false;
    }
    // The old JPEG is looked up in the current image folder under oldIndex's name, then linked or
    // copied to index's staged name; a false from linkOrCopyFile passes straight through.
    const QString name = m_rules.fileName(htmlJpegPath(m_run.page, oldIndex, m_rules));
    return linkOrCopyFile(nameToBytes(m_rules.join(m_images->folder(), name)),
                          nameToBytes(stagedJpegPath(index)));
}

QString HtmlCatalogWriter::imageFolder() const {
    return m_images->folder();
}

void HtmlCatalogWriter::setFile(const QByteArray& name, const QByteArray& bytes) {
    m_files.emplace_back(name, bytes);
}

void HtmlCatalogWriter::finish(const QStringList& videos, const QStringList& notes) {
    if (m_images->made()) {
        for (const auto& [name, bytes] : m_files) {
            const QString path = m_images->newFolder() + QString::fromUtf8(name);
            try {
                writeFileReplacing(path, bytes);
            } catch (const FileError&) {
                // Without it the next update builds afresh; the catalogue is whole all the same.
                ::unlink(nameToBytes(path).constData());
            }
        }
    }
    HtmlPageInput page;
    page.notes = notes;
    page.page = m_run.page;
    page.links = m_run.links;
    page.currentDir = m_run.currentDir;
    page.videos = videos;
    const QByteArray bytes = encodeHtmlPage(htmlPageText(page, m_rules));
    // The page is written inside replace's callback; the flag passed is false only when there are
    // no videos and no stored files.
    m_images->replace([&] { writeFileReplacing(m_run.page, bytes); },
                      !videos.isEmpty() || !m_files.empty());
}

void exportHtmlCatalog(const HtmlExport& run, HtmlExportSink& sink, const PathRules& rules) {
    HtmlCatalogWriter writer(run, rules);
    QStringList videos;
    for (int i = 0; i < sink.imageCount(); ++i) {
        writer.writeStrip(i, sink.image(i));
        sink.setLabel(writingText(htmlJpegPath(run.page, i, rules)));
        // The percentage counts the strips written before this one: with 4 strips the bar shows 0,
        // 25, 50 and 75, never 100 here; the qint64 keeps i * 100 from overflowing.
        sink.setProgress(static_cast<int>(static_cast<qint64>(i) * 100 / sink.imageCount()));
        sink.pumpMessages();
        videos.append(sink.item(i));
    }
    writer.finish(videos);
}

QString writingText(const QString& path) {
    return QCoreApplication::translate("HtmlExport", "%1を出力中").arg(path);
}

} // namespace fw
