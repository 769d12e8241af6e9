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

void exportHtmlCatalog(const HtmlExport& run, HtmlExportSink& sink, const PathRules& rules) {
    HtmlPageInput page;
    page.page = run.page;
    page.links = run.links;
    page.currentDir = run.currentDir;

    // Not reported here: with an entry, the first JPEG write fails and names its file. Made for
    // this export, the folder goes again when the export fails.
    FolderForOutput images(rules.imageDirectory(run.page));

    QImage work;
    for (int i = 0; i < sink.imageCount(); ++i) {
        const QImage strip = sink.image(i);
        if (work.size() != strip.size()) {
            work = QImage(strip.size(), QImage::Format_RGB888);
        }
        {
            QPainter painter(&work);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, strip);
        }
        const QString jpeg = htmlJpegPath(run.page, i, rules);
        writeJpeg(work, jpeg, run.quality);
        sink.setLabel(jpeg + kWriting);
        sink.setProgress(static_cast<int>(static_cast<qint64>(i) * 100 / sink.imageCount()));
        sink.pumpMessages();
        page.videos.append(sink.item(i));
    }
    writeFileReplacing(run.page, encodeHtmlPage(htmlPageText(page, rules)));
    images.keep();
}

} // namespace fw
