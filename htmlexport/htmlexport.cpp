#include "htmlexport.h"

#include "fileerror.h"
#include "htmlpage.h"
#include "jpegwriter.h"
#include "safewrite.h"

#include <QDir>
#include <QPainter>

namespace fw {

namespace {

const QString kWriting = QStringLiteral("を出力中");
} // namespace

HtmlCatalogWriter::HtmlCatalogWriter(HtmlExport exportRun, const PathRules& rules)
    : m_run(std::move(exportRun))
    , m_rules(rules)
    // Not reported here: with an entry, the first JPEG write fails and names its file. Made for
    // this export, the folder goes again when the export fails.
    , m_images(std::make_unique<FolderForOutput>(rules.imageDirectory(m_run.page))) {}

HtmlCatalogWriter::~HtmlCatalogWriter() = default;

void HtmlCatalogWriter::writeStrip(int index, const QImage& strip) const {
    QImage work(strip.size(), QImage::Format_RGB888);
    {
        QPainter painter(&work);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, strip);
    }
    writeJpeg(work, jpegPath(index), m_run.quality);
}

QString HtmlCatalogWriter::jpegPath(int index) const {
    return htmlJpegPath(m_run.page, index, m_rules);
}

void HtmlCatalogWriter::finish(const QStringList& videos) {
    HtmlPageInput page;
    page.page = m_run.page;
    page.links = m_run.links;
    page.currentDir = m_run.currentDir;
    page.videos = videos;
    writeFileReplacing(m_run.page, encodeHtmlPage(htmlPageText(page, m_rules)));
    m_images->keep();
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
