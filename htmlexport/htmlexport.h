#pragma once

#include "pathrules.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

namespace fw {

class FolderForOutput;

// What an export reads and reports to: the list's items and strips (counted afresh before
// every entry), the progress dialog and the message pump in the program.
class HtmlExportSink {
public:
    virtual ~HtmlExportSink() = default;
    virtual int imageCount() = 0;
    virtual QImage image(int index) = 0;
    virtual QString item(int index) = 0;
    virtual void setLabel(const QString& text) = 0;
    virtual void setProgress(int percent) = 0;
    virtual void pumpMessages() = 0;
};

struct HtmlExport {
    QString page;       // the page's path
    int quality = 50;   // JPEG quality, 10 to 100
    bool links = false; // entries link to their videos
    QString currentDir; // relative POSIX list paths resolve against it; empty: the process's
};

// Writes one JPEG per strip into the image directory named after the page, then the page in
// one piece through a temporary file, so a failed export leaves an old page as it was. Throws
// FileError naming the file that could not be written; JPEG files written before it stay.
void exportHtmlCatalog(const HtmlExport& exportRun, HtmlExportSink& sink,
                       const PathRules& rules = PathRules::native());

// The same export written as the strips come, so that none need be kept: each strip's JPEG as
// soon as it is given, the page last. Strips may be given from several threads at once, in any
// order. The image directory is made at once, and goes again unless the page is written.
class HtmlCatalogWriter {
public:
    explicit HtmlCatalogWriter(HtmlExport exportRun, const PathRules& rules = PathRules::native());
    ~HtmlCatalogWriter();
    HtmlCatalogWriter(const HtmlCatalogWriter&) = delete;
    HtmlCatalogWriter& operator=(const HtmlCatalogWriter&) = delete;

    // Writes the JPEG of the strip of entry index; throws FileError naming the file.
    void writeStrip(int index, const QImage& strip) const;
    QString jpegPath(int index) const;
    // Writes the page, whose entries are videos (their strips written before, in this order).
    void finish(const QStringList& videos);

private:
    HtmlExport m_run;
    PathRules m_rules;
    std::unique_ptr<FolderForOutput> m_images;
};

} // namespace fw
