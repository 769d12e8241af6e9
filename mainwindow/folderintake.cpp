#include "folderintake.h"

#include "Progressfrm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace fw {

namespace {

QString walkCaption() {
    return QCoreApplication::translate("FolderIntake", "フォルダを検索中");
}
// How often the window looks at the walk: the dialog's count and folder, and its end.
constexpr int kLookMilliseconds = 30;
// After a cancel, how long the window waits for the walk to stop before it leaves it behind (a
// folder on a stalled mount may never answer).
constexpr int kCancelGraceMilliseconds = 500;
int walkDialogDelay = 400;

// What the walk's thread and the window's share. The walk's thread holds it too, so a walk left
// behind after a cancel ends on its own.
struct SharedWalk {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QString folder;
    qsizetype found = 0;
    FolderWalk result;
    std::atomic<bool> cancel = false;

    bool waitEnd(int milliseconds) {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return done; });
    }
};

} // namespace

void setWalkDialogDelay(int milliseconds) {
    walkDialogDelay = milliseconds;
}

FolderWalk findVideosShowingProgress(QWidget* owner, const QString& folder) {
    auto shared = std::make_shared<SharedWalk>();
    // On a thread of its own: a folder of many thousand entries or a slow mount leaves the
    // window free to repaint and hear Cancel.
    std::thread([shared, folder] {
        FolderWalk walk;
        try {
            walk = findVideosIn(folder, [&](const QString& current, qsizetype found) {
                std::lock_guard lock(shared->mutex);
                shared->folder = current;
                shared->found = found;
                return !shared->cancel;
            });
        } catch (const std::exception&) {
            walk.cancelled = true; // out of memory at worst: nothing is taken
        }
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(walk);
        shared->done = true;
        shared->ended.notify_all();
    }).detach();

    // Most walks end before the dialog would show: the window waits for them as before.
    if (walkDialogDelay > 0 && shared->waitEnd(walkDialogDelay)) {
        std::lock_guard lock(shared->mutex);
        return std::move(shared->result);
    }
    // Modal: events are processed during the walk, and the list must not change.
    TProgressForm dialog(owner);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.ProgressBar->setRange(0, 0); // a count with no end known
    dialog.setWindowTitle(walkCaption());
    dialog.showModeless();
    QEventLoop loop;
    QTimer look;
    look.setInterval(kLookMilliseconds);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        std::lock_guard lock(shared->mutex);
        if (shared->done || dialog.CancelRequested) {
            loop.quit();
            return;
        }
        dialog.setWindowTitle(QStringLiteral("%1 %2").arg(walkCaption()).arg(shared->found));
        dialog.setLabelText(shared->folder);
    });
    look.start();
    loop.exec();
    look.stop();
    FolderWalk walk;
    if (dialog.CancelRequested) {
        shared->cancel = true;
        walk.cancelled = true;
        if (shared->waitEnd(kCancelGraceMilliseconds)) {
            // What it could not read is still worth saying.
            std::lock_guard lock(shared->mutex);
            walk.unreadable = std::move(shared->result.unreadable);
        }
    } else {
        std::lock_guard lock(shared->mutex);
        walk = std::move(shared->result);
    }
    dialog.closeByOperation();
    return walk;
}

} // namespace fw
