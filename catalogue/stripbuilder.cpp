/*
 * Builds film-strip images of video files. For each file StripBuild opens it on an MciLayer under
 * the alias "video", asks its source size and its length in frames, divides the strip into cells
 * of the picture's aspect ratio, seeks to one frame per cell, has the device draw that frame into
 * a registered surface and paints the surface into the strip. A StripSink receives strips,
 * progress, labels, facts and failures, and can cancel between cells and between items. After a
 * failed open the same commands are still sent and fail quietly at the layer, so one path serves
 * every item; buildStrips reuses one StripBuild, and so one strip image and one surface, for a
 * whole list.
 */
#include "stripbuilder.h"

#include "cellmarks.h"
#include "filenames.h"
#include "keptcatalogue.h"
#include "mcicommand.h"
#include "pathrules.h"
#include "surfaces.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>

#include <limits>
#include <vector>

namespace fw {

namespace {

// Every command but "set video time format frames" and "close video" goes with a reply area of
// this size and the window.
constexpr int kReplySize = 1024;
constexpr int kUnknownSide = 100;

bool fitsInt(qint64 value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// In the window's language where a translation is installed.
QString progressCaption() {
    return QCoreApplication::translate("StripBuild", "画面更新中");
}

class StripBuild {
public:
    StripBuild(MciLayer& layer, const StripRun& run, StripSink& sink)
        : m_layer(layer)
        , m_run(run)
        , m_sink(sink)
        , m_frameSurface(&m_frame) {
        // One strip buffer serves every item; item() fills it black at its start.
        m_strip = QImage(run.width, run.height, QImage::Format_RGB32);
        // Set before any open, so each device this layer opens afterwards gets the run's thread
        // count.
        layer.setDecoderThreads(run.decoderThreads);
    }

    void item(const QString& path) {
        m_strip.fill(Qt::black);
        // An unreadable file sends no command at all; its strip stays black.
        if (const QString why = whyNotReadableFile(path); !why.isEmpty()) {
            m_sink.noPicture(path, why);
            return;
        }
        const MciResult opened = m_layer.sendString(QStringLiteral("open ") + mciQuoted(path) +
                                                        QStringLiteral(" alias video"),
                                                    kReplySize, m_run.window);
        if (opened.code != MciError::None) {
            // The same commands follow as for any item: they fail as quietly as ever. Where the
            // system refused the open (no file descriptor left), its reason, not the file's.
            m_sink.noPicture(path, opened.reason.isEmpty() ? QStringLiteral("no video found")
                                                           : opened.reason);
        }
        if (m_run.mode == StripMode::Full) {
            send(QStringLiteral("seek video exactly off"));
        }
        grabCells();
        // Facts are asked only after a successful open, so no facts are reported for a file that
        // failed.
        if (m_run.facts && opened.code == MciError::None) {
            if (auto facts = parseVideoFacts(send(QStringLiteral("status video facts")))) {
                // The file's size from its directory entry: nothing of it is read.
                if (const auto stamp = fileStampOf(nameToBytes(path))) {
                    facts->fileSize = stamp->size;
                }
                m_sink.setFacts(*facts);
            }
        }
        // Sent even after a failed open: the layer treats closing an alias that is not open as no
        // error.
        m_layer.sendString(QStringLiteral("close video"));
    }

    const QImage& strip() const { return m_strip; }
    void clearStrip() { m_strip.fill(Qt::black); }

private:
    QString send(const QString& command) {
        return m_layer.sendString(command, kReplySize, m_run.window).reply;
    }

    // The guarded block: the first failure ends it silently.
    void grabCells() {
        // Frames as the time format, so that the length and every seek below count frames.
        m_layer.sendString(QStringLiteral("set video time format frames"));
        const SourceRect source = parseSourceRect(send(QStringLiteral("where video source")));
        const auto length = parseLength(send(QStringLiteral("status video length")));
        if (!length) {
            return;
        }
        // Example: a 1300 by 100 strip and a 320 by 240 source give cells 100 * 320 / 240 = 133
        // wide, and 1300 / 133 = 9 of them.
        const auto cells = stripCells(m_run.width, m_run.height, source.width, source.height);
        if (!cells || cells->count <= 0 || cells->cellWidth <= 0) {
            return;
        }
        // The device draws each frame at the cell's size, shrunk once from the decoded picture
        // with an area filter: no second, aliasing scale here.
        const int cellWidth = static_cast<int>(cells->cellWidth);
        // The surface registered with m_frame is sized to exactly one cell, so each drawCell
        // copies it without scaling.
        m_frame = QImage(cellWidth, m_run.height, QImage::Format_RGB32);
        m_frame.fill(Qt::black);
        send(QStringLiteral("put video destination at 0 0 %1 %2").arg(cellWidth).arg(m_run.height));
        if (m_run.mode != StripMode::Full) {
            // The device may decode the exact cells ahead, on all cores, once it knows them.
            QString plan = QStringLiteral("plan video frames");
            for (qint64 k = 0; k < cells->count; ++k) {
                plan += u' ' + QString::number(cellFrame(k, *length, cells->count, m_run.mode));
            }
            send(plan);
        }
        std::vector<qint64> shownMs(static_cast<size_t>(cells->count), -1);
        std::vector<bool> dark(static_cast<size_t>(cells->count), false);
        qint64 k = 0;
        for (; k < cells->count && !m_sink.cancelRequested(); ++k) {
            // Example: cell 4 of 9 reports 4 * 100 / 9 = 44 percent.
            m_sink.setProgress(static_cast<int>(k * 100 / cells->count));
            m_sink.pumpMessages();
            grab(cellFrame(k, *length, cells->count, m_run.mode));
            if (m_run.skipDark) {
                dark[static_cast<size_t>(k)] = isDarkPicture(m_frame);
            }
            if (m_run.timestamps) {
                shownMs[static_cast<size_t>(k)] = positionMs();
            }
            drawCell(k, cells->cellWidth);
        }
        // After the cells, whose exact pictures may be decoded ahead to a plan: a dark cell's
        // search goes off it.
        const qint64 drawn = k;
        // Half the distance between cells: a length of 9000 in 9 cells searches up to 500 frames
        // past a dark cell's frame, clipped to the last frame.
        const qint64 reach = *length / cells->count / 2;
        for (k = 0; m_run.skipDark && k < drawn && !m_sink.cancelRequested(); ++k) {
            if (!dark[static_cast<size_t>(k)]) {
                continue;
            }
            const qint64 frame = cellFrame(k, *length, cells->count, m_run.mode);
            if (const auto lit =
                    firstLitFrame(frame, std::min<qint64>(frame + reach, *length - 1))) {
                grab(*lit);
                if (m_run.timestamps) {
                    shownMs[static_cast<size_t>(k)] = positionMs();
                }
                drawCell(k, cells->cellWidth);
            }
        }
        // Times are drawn last, so a lit replacement's time takes the place of the dark one and
        // each label lies over the final picture.
        for (k = 0; m_run.timestamps && k < drawn; ++k) {
            if (shownMs[static_cast<size_t>(k)] >= 0) {
                const QRect cell(static_cast<int>(k * cells->cellWidth), 0, cellWidth,
                                 m_run.height);
                drawCellTime(m_strip, cell, cellTimeText(shownMs[static_cast<size_t>(k)]));
            }
        }
    }

    void grab(qint64 frame) {
        send(QStringLiteral("seek video to %1").arg(frame));
        send(QStringLiteral("update video hdc %1").arg(m_frameSurface.handle()));
    }

    // The time of the picture at the position, in milliseconds; -1 where the device cannot say.
    qint64 positionMs() {
        // Switched to milliseconds only for this one question and back, since every seek in the
        // block is given in frames.
        m_layer.sendString(QStringLiteral("set video time format milliseconds"));
        const auto ms = parseMciNumber(send(QStringLiteral("status video position")));
        m_layer.sendString(QStringLiteral("set video time format frames"));
        return ms ? *ms : -1;
    }

    // The first frame after from, up to last, whose picture is not dark: a few steps forward,
    // then halving the step between the last dark picture and the first lit one.
    std::optional<qint64> firstLitFrame(qint64 from, qint64 last) {
        constexpr qint64 kSteps = 8;
        // Example: from 100 to 600 the step is 62, probing 162, 224 and so on; if 162 is dark and
        // 224 lit, halving tries 193, then narrows until the two differ by one frame. A range
        // shorter than 8 frames is probed frame by frame.
        const qint64 step = std::max<qint64>(1, (last - from) / kSteps);
        qint64 darkAt = from;
        std::optional<qint64> lit;
        for (qint64 frame = from + step; frame <= last && !lit; frame += step) {
            grab(frame);
            if (isDarkPicture(m_frame)) {
                darkAt = frame;
            } else {
                lit = frame;
            }
        }
        // darkAt always holds a dark frame and lit a lit one, so the loop ends with lit one frame
        // past the last dark frame it saw.
        while (lit && *lit - darkAt > 1) {
            const qint64 middle = darkAt + (*lit - darkAt) / 2;
            grab(middle);
            if (isDarkPicture(m_frame)) {
                darkAt = middle;
            } else {
                lit = middle;
            }
        }
        return lit;
    }

    void drawCell(qint64 k, qint64 cellWidth) {
        if (m_frame.isNull()) {
            return;
        }
        QPainter painter(&m_strip);
        // The cell and the frame are the same size, so the hint matters only if they differ.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect cell(static_cast<int>(k * cellWidth), 0, static_cast<int>(cellWidth),
                         m_run.height);
        painter.drawImage(cell, m_frame);
    }

    MciLayer& m_layer;
    const StripRun& m_run;
    StripSink& m_sink;
    QImage m_strip;
    QImage m_frame;
    SurfaceRegistration m_frameSurface;
};

} // namespace

int stripItemHeight(int clientWidth) {
    // Example: a client width of 1300 gives rows 100 high.
    return clientWidth / 13;
}

std::optional<StripCells> stripCells(int stripWidth, int stripHeight, int pictureWidth,
                                     int pictureHeight) {
    if (pictureHeight == 0) {
        return std::nullopt;
    }
    // Computed in 64 bits so a tall strip times a wide picture cannot overflow; a very narrow
    // picture, 1 by 240 in a 100-high strip, gives width 0 and no cells.
    const qint64 cellWidth = static_cast<qint64>(stripHeight) * pictureWidth / pictureHeight;
    if (cellWidth == 0) {
        return std::nullopt;
    }
    return StripCells{cellWidth, stripWidth / cellWidth};
}

qint64 cellFrame(qint64 k, qint64 length, qint64 cells, StripMode mode) {
    // Multiplying before dividing spreads the cells evenly: length 9000 in 9 cells puts cell 1 at
    // frame 1000, or 1001 in Full mode.
    const qint64 frame = k * length / cells;
    return mode == StripMode::Full ? frame + 1 : frame;
}

namespace {

// Reads one "%d" from position i on; advances i past it.
std::optional<int> scanIntAt(const QString& text, qsizetype& i) {
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace()) {
        ++i;
    }
    const qsizetype start = i;
    // Accepts a sign as "%d" does and stops at the first non-digit: "  -12 34" gives -12 and
    // leaves i at 5.
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        ++i;
    }
    const qsizetype digits = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
    }
    if (i == digits) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.mid(start, i - start).toLongLong(&ok);
    // Values beyond int's range are refused, not wrapped.
    if (!ok || !fitsInt(value)) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

SourceRect parseSourceRect(const QString& reply, int unread) {
    SourceRect rect{unread, unread, unread, unread};
    int* const fields[] = {&rect.left, &rect.top, &rect.width, &rect.height};
    qsizetype i = 0;
    for (int* field : fields) {
        const auto value = scanIntAt(reply, i);
        // Fields after the first unreadable number keep unread: "0 0 640" leaves height as unread.
        if (!value) {
            break;
        }
        *field = *value;
    }
    return rect;
}

std::optional<int> scanInt(const QString& reply) {
    qsizetype i = 0;
    return scanIntAt(reply, i);
}

std::optional<int> parseLength(const QString& reply) {
    const auto value = parseMciNumber(reply);
    if (!value || !fitsInt(*value)) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

QString stripProgressCaption(int index, int count) {
    // The shown index starts at 1: index 0 of 5 reads "1/5".
    return QStringLiteral("%1 %2/%3").arg(progressCaption()).arg(index + 1).arg(count);
}

QImage buildItemStrip(MciLayer& layer, const StripRun& run, const QString& path, StripSink& sink) {
    StripBuild build(layer, run, sink);
    build.item(path);
    return build.strip();
}

void buildStrips(MciLayer& layer, const StripRun& run, const QStringList& items, int first,
                 StripSink& sink) {
    StripBuild build(layer, run, sink);
    const PathRules rules = PathRules::native();
    // first lets a run start partway through the list; a cancel stops it between items.
    for (int i = first; i < items.size() && !sink.cancelRequested(); ++i) {
        const QString& path = items[i];
        sink.setLabel(rules.fileName(path));
        sink.setCaption(stripProgressCaption(i, static_cast<int>(items.size())));
        build.item(path);
        sink.addImage(build.strip());
    }
    // In Full mode items left unbuilt are stood in for by black strips, filling the sink up to one
    // image per item.
    if (run.mode == StripMode::Full && sink.imageCount() < items.size()) {
        build.clearStrip();
        sink.addBlankImages(build.strip(), static_cast<int>(items.size()) - sink.imageCount());
    }
}

} // namespace fw
