#pragma once

#include "pathrules.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace fw {

class FolderReplacement;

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

// Writes one JPEG per strip into a new image directory, then puts it in the place of the one
// named after the page together with the page, written in one piece: a failed export leaves an
// old page and its images as they were, a successful one leaves only its own images. Throws
// FileError naming the file or folder that could not be written.
void exportHtmlCatalog(const HtmlExport& exportRun, HtmlExportSink& sink,
                       const PathRules& rules = PathRules::native());

// The same export written as the strips come, so that none need be kept: each strip's JPEG as
// soon as it is given, the page last. Strips may be given from several threads at once, in any
// order. The JPEGs go into a new folder beside the image directory, which takes the image
// directory's place when the page is written and goes again unless it is.
class HtmlCatalogWriter {
public:
    explicit HtmlCatalogWriter(HtmlExport exportRun, const PathRules& rules = PathRules::native());
    ~HtmlCatalogWriter();
    HtmlCatalogWriter(const HtmlCatalogWriter&) = delete;
    HtmlCatalogWriter& operator=(const HtmlCatalogWriter&) = delete;

    // Writes the JPEG of the strip of entry index; throws FileError naming the file (or the
    // image directory, when it cannot be made).
    void writeStrip(int index, const QImage& strip) const;
    // Where entry index's JPEG will be once the export is done.
    QString jpegPath(int index) const;
    // Takes entry index's JPEG from the image folder as it is, where it was entry oldIndex's;
    // false when there is none to take.
    bool reuseStrip(int index, int oldIndex) const;
    // The image folder as it stands (an earlier export's until this one is done).
    QString imageFolder() const;
    // A file of the export's own in the image folder (see keptcatalogue.h), written with it
    // where it can be: one that cannot be written fails nothing.
    void setFile(const QByteArray& name, const QByteArray& bytes);
    // Writes the page, whose entries are videos (their strips written before, in this order);
    // notes, where given, go under the entries' names.
    void finish(const QStringList& videos, const QStringList& notes = {});

private:
    HtmlExport m_run;
    PathRules m_rules;
    // Where the JPEGs go until the page is written.
    QString stagedJpegPath(int index) const;

    std::unique_ptr<FolderReplacement> m_images;
    std::vector<std::pair<QByteArray, QByteArray>> m_files;
};

// The progress text of a file being written: its path, then "を出力中" (in the window's
// language where a translation is installed).
QString writingText(const QString& path);

} // namespace fw
