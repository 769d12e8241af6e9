#pragma once

#include "pathrules.h"

#include <QImage>
#include <QString>

namespace fw {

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

} // namespace fw
