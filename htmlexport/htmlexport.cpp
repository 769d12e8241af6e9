#include "htmlexport.h"

#include "fileerror.h"
#include "folderswap.h"
#include "htmlpage.h"
#include "jpegwriter.h"
#include "safewrite.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>

namespace fw {

namespace {

const QString kWriting = QStringLiteral("を出力中");

// The image directory's files an export writes: what an earlier export left of them goes.
bool isCatalogueFile(const QByteArray& name) {
    static const QRegularExpression image(QStringLiteral("^img\\d{3,}\\.jpg$"));
    return image.match(QString::fromLatin1(name)).hasMatch();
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
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, strip);
    }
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
    return m_images->newFolder() + m_rules.fileName(jpegPath(index));
}

void HtmlCatalogWriter::finish(const QStringList& videos) {
    HtmlPageInput page;
    page.page = m_run.page;
    page.links = m_run.links;
    page.currentDir = m_run.currentDir;
    page.videos = videos;
    const QByteArray bytes = encodeHtmlPage(htmlPageText(page, m_rules));
    m_images->replace([&] { writeFileReplacing(m_run.page, bytes); }, !videos.isEmpty());
}

void exportHtmlCatalog(const HtmlExport& run, HtmlExportSink& sink, const PathRules& rules) {
    HtmlCatalogWriter writer(run, rules);
    QStringList videos;
    for (int i = 0; i < sink.imageCount(); ++i) {
        writer.writeStrip(i, sink.image(i));
        sink.setLabel(htmlJpegPath(run.page, i, rules) + kWriting);
        sink.setProgress(static_cast<int>(static_cast<qint64>(i) * 100 / sink.imageCount()));
        sink.pumpMessages();
        videos.append(sink.item(i));
    }
    writer.finish(videos);
}

} // namespace fw
