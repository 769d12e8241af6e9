#include "stripbuild.h"

#include "Progressfrm.h"
#include "imagelist.h"
#include "mcilayer.h"
#include "rowfacts.h"
#include "videolistbox.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QWindow>

#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace fw {

namespace {

// The strip build's thread yields to the window's (a nice value, 0 to 19).
constexpr int kBuildNiceness = 10;

// The strip build's view of the window. The build runs on a thread of its own, so the window
// keeps processing events while a cell decodes (one cell of a 1080p file with long GOPs took
// over 300 ms); what it shows goes to the progress dialog through the window's own thread, and
// the strips, compressed there, join the image list when the build ends.
class WorkerStripSink final : public StripSink {
public:
    WorkerStripSink(TProgressForm& dialog, int images)
        : m_dialog(dialog)
        , m_count(images) {}

    void setCaption(const QString& caption) override {
        show([caption](TProgressForm& d) { d.setWindowTitle(caption); });
    }
    void setLabel(const QString& text) override {
        show([text](TProgressForm& d) { d.setLabelText(text); });
    }
    void setProgress(int percent) override {
        show([percent](TProgressForm& d) { d.ProgressBar->setValue(percent); });
    }
    bool cancelRequested() override { return m_cancel; }
    // The window's thread processes events all the time.
    void pumpMessages() override {}
    int imageCount() const override { return m_count; }
    void addImage(const QImage& strip) override {
        QByteArray compressed = ImageList::compress(strip);
        std::lock_guard lock(m_mutex);
        m_strips.push_back(std::move(compressed));
        ++m_count;
    }
    // Compressed once, shared by every item (the bytes are shared, not copied).
    void addBlankImages(const QImage& strip, int count) override {
        const QByteArray compressed = ImageList::compress(strip);
        std::lock_guard lock(m_mutex);
        m_strips.insert(m_strips.end(), static_cast<size_t>(std::max(count, 0)), compressed);
        m_count += count;
    }

    void requestCancel() { m_cancel = true; }
    std::vector<QByteArray> takeStrips() {
        std::lock_guard lock(m_mutex);
        return std::move(m_strips);
    }

private:
    template <class Change> void show(Change change) {
        TProgressForm* dialog = &m_dialog;
        QMetaObject::invokeMethod(
            dialog, [dialog, change] { change(*dialog); }, Qt::QueuedConnection);
    }

    TProgressForm& m_dialog;
    std::atomic<int> m_count;
    std::atomic<bool> m_cancel = false;
    std::mutex m_mutex;
    std::vector<QByteArray> m_strips;
};

// Shows the main window again however a strip build ends, where the user last had it: a window
// manager places a window that comes back without a position of its own anew.
class ShowAtEnd {
public:
    explicit ShowAtEnd(QWidget* window)
        : m_window(window)
        , m_wasShown(window->isVisible())
        , m_wasActive(window->isActiveWindow())
        , m_geometry(window->geometry()) {}
    ~ShowAtEnd() {
        if (m_wasShown) {
            m_window->setGeometry(m_geometry);
            // Said to the window system as the program's own placement, even where the
            // geometry did not change: else it counts as unplaced and is placed anew.
            if (QWindow* handle = m_window->windowHandle()) {
                handle->setPosition(m_geometry.topLeft());
            }
        }
        m_window->show();
        // Where nothing else had the keyboard while the window was away, Qt still counts it as
        // the window with the keyboard and drops the window system's word that it has it
        // again: its shortcuts would go unheard until the user went elsewhere and back.
        if (m_wasActive && !m_window->isActiveWindow() &&
            QGuiApplication::focusWindow() == m_window->windowHandle()) {
            QApplication::setActiveWindow(m_window);
        }
    }
    ShowAtEnd(const ShowAtEnd&) = delete;
    ShowAtEnd& operator=(const ShowAtEnd&) = delete;

private:
    QWidget* m_window;
    bool m_wasShown;
    bool m_wasActive;
    QRect m_geometry;
};

} // namespace

void buildListStrips(QWidget* window, VideoListBox& list, ImageList& images, MciLayer& layer,
                     StripMode mode) {
    // Taken while the window is still shown: it comes back where the user had it.
    ShowAtEnd showAtEnd(window);
    window->hide();
    TProgressForm dialog(window);
    dialog.showModeless();
    dialog.setWindowTitle(QCoreApplication::translate("StripBuild", "画面更新中"));
    QCoreApplication::processEvents();

    const int clientWidth = list.clientWidth();
    list.setItemHeight(stripItemHeight(clientWidth));
    const int height = list.itemHeight();
    images.setHeight(height);
    const int width = list.clientWidth();
    images.setWidth(width);
    if (mode == StripMode::Full) {
        images.clear();
    }

    // Built at the screen's own pixels: a strip of the list's size would be scaled up, blurred,
    // on a high-density screen.
    const qreal ratio = window->devicePixelRatioF();
    StripRun run;
    run.mode = mode;
    run.width = qRound(width * ratio);
    run.height = qRound(height * ratio);
    run.facts = true; // each row's tool tip
    const int first = mode == StripMode::Full ? 0 : images.count();
    const QStringList items = list.items();
    WorkerStripSink sink(dialog, images.count());
    // A press on Cancel reaches the build at once, one made while the dialog first showed too.
    if (dialog.CancelRequested) {
        sink.requestCancel();
    }
    QObject::connect(dialog.CancelButton, &QPushButton::clicked, &dialog,
                     [&sink] { sink.requestCancel(); });
    // As many items at once as there are cores, each with a command layer of the same devices.
    const int jobs = std::max(1, QThread::idealThreadCount());
    run.decoderThreads =
        decoderThreadsFor(static_cast<int>(std::clamp<qsizetype>(items.size() - first, 1, jobs)));
    // Behind the window's thread in the scheduler's queue, so redraws and clicks come first.
    const auto yieldToWindow = [] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBuildNiceness);
    };
    RowFactsSink rowFacts(sink);
    QEventLoop loop;
    std::thread worker([&] {
        try {
            buildStripsAtOnce(layer, run, items, first, rowFacts, jobs, yieldToWindow);
        } catch (const std::exception&) {
            // Out of memory at worst: the strips built so far stay.
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    for (QByteArray& strip : sink.takeStrips()) {
        images.addCompressed(std::move(strip));
    }
    rowFacts.showOn(list);

    dialog.closeByOperation();
    list.viewport()->update();
}

} // namespace fw
