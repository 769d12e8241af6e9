#pragma once

#include "mcilayer.h"
#include "videofacts.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace fw {

// The two strip operations differ in the frames they pick and in filling up after a cancel;
// a batch build of exact strips picks as Append does.
enum class StripMode {
    Full,   // every strip anew: non-exact seeks, frame (k * L) div N + 1, black strips fill up
    Append, // only items without a strip: exact seeks, frame (k * L) div N
    Exact,  // every strip anew, as Append picks frames
};

// Item height of the list for its client width: CW div 13.
int stripItemHeight(int clientWidth);

// The cells of a strip H pixels high and W wide for a w x h picture: cell width (H * w) div h
// and N = W div cell width. Nothing when a division by zero stands in the way (h = 0 or a cell
// width of 0). Products are formed in 64 bits, so nothing overflows; for all values that fit in
// 32 bits the results are those of 32-bit arithmetic.
struct StripCells {
    qint64 cellWidth = 0;
    qint64 count = 0;
};
std::optional<StripCells> stripCells(int stripWidth, int stripHeight, int pictureWidth,
                                     int pictureHeight);

// The frame cell k shows, of a video of length frames in cells cells.
qint64 cellFrame(qint64 k, qint64 length, qint64 cells, StripMode mode);

// "where video source": up to four integers as "%d %d %d %d" reads them, in the order left,
// top, width, height; each one that cannot be read keeps unread, as do all after it (the strip
// builder takes 100, the player 0).
struct SourceRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
SourceRect parseSourceRect(const QString& reply, int unread = 100);

// One integer as "%d" reads it: blanks, a sign, digits, anything after them ignored; nothing
// when there is no number.
std::optional<int> scanInt(const QString& reply);

// "status video length": the whole reply as a decimal integer, nothing when it is not one.
std::optional<int> parseLength(const QString& reply);

// What a strip build reports to, and asks of, whoever runs it: the progress dialog, the image
// list and the message pump in the program; a terminal in framewick-export.
class StripSink {
public:
    virtual ~StripSink() = default;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setLabel(const QString& text) = 0;
    virtual void setProgress(int percent) = 0;
    virtual bool cancelRequested() = 0;
    virtual void pumpMessages() = 0;
    virtual int imageCount() const = 0;
    virtual void addImage(const QImage& strip) = 0;
    // The same black strip count times, after a cancel: a sink may share one copy among them, so
    // a cancel costs nothing per item however long the list.
    virtual void addBlankImages(const QImage& strip, int count) {
        for (int i = 0; i < count; ++i) {
            addImage(strip);
        }
    }
    // An item that gives no picture (its strip stays black): why, in a few words, the system's
    // where it has them ("No such file or directory", "no video found", or "Too many open
    // files" where the system refused the open). The window says nothing of it; a batch tool
    // may.
    virtual void noPicture(const QString& path, const QString& why) {
        Q_UNUSED(path);
        Q_UNUSED(why);
    }
    // What the device said of the item's video (StripRun::facts), before its strip is added.
    virtual void setFacts(const VideoFacts& facts) { Q_UNUSED(facts); }
};

struct StripRun {
    StripMode mode = StripMode::Full;
    int width = 0;     // W
    int height = 0;    // H
    qint64 window = 0; // the window handle sent with the commands
    // The decoder threads of each video opened, given to the command layers the build uses
    // (MciLayer::setDecoderThreads); 0 leaves the choice to the device.
    int decoderThreads = 0;
    // Ask the device what each video is ("status video facts") and tell the sink.
    bool facts = false;
    // Each cell's time in its lower right corner (cellmarks.h).
    bool timestamps = false;
    // A cell whose picture is nearly uniform and dark shows the first picture after it that is
    // not, at most half the cells' spacing on; where there is none it stays as it was.
    bool skipDark = false;
};

// The item loop of a strip build: from item first on, while no cancel was requested, one strip
// of run.width x run.height per item, built through the command layer only and handed to
// sink.addImage; then, for a full build, black strips until there is one per item. Video
// failures give black cells; an item without any picture is told to sink.noPicture.
void buildStrips(MciLayer& layer, const StripRun& run, const QStringList& items, int first,
                 StripSink& sink);

// One item's strip, built through layer as buildStrips builds it (the sink hears its progress,
// its cancel stops the cells, and an item without any picture is told to sink.noPicture).
QImage buildItemStrip(MciLayer& layer, const StripRun& run, const QString& path, StripSink& sink);

// buildStrips with up to jobs items built at once, each on a thread of its own with a command
// layer of like's devices (what they send goes to like's trace, one command at a time);
// onThreadStart, where given, runs first on each of those threads. The sink sees what the
// one-at-a-time build shows: the label, caption and progress of the earliest item still being
// built, and the strips in the items' order. A cancel starts no further item; the items being
// built stop at their next cell and keep their strips as far as drawn. The sink is called from
// those threads, one call at a time, except that addImage (one at a time, in order) may run
// while another thread's call does, so that a slow addImage holds up no other item; its
// pumpMessages is never called (run this off the user interface thread).
void buildStripsAtOnce(const MciLayer& like, const StripRun& run, const QStringList& items,
                       int first, StripSink& sink, int jobs,
                       const std::function<void()>& onThreadStart = {});

// The caption of the progress dialog while item index of count is built.
QString stripProgressCaption(int index, int count);

} // namespace fw
