#include "pathrules.h"
#include "stripbuilder.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace fw {

namespace {

// What the threads share: which items are being built, the strips that wait for an earlier
// one, and the sink, which hears only what a one-at-a-time build would tell it: one call at a
// time, but for addImage, which may come while another thread's call runs.
class Coordinator {
public:
    Coordinator(const QStringList& items, int first, StripSink& sink)
        : m_items(items)
        , m_next(first)
        , m_nextOut(first)
        , m_sink(sink) {}

    // The next item to build, or nothing once all have started or a cancel came.
    std::optional<int> claim() {
        std::lock_guard lock(m_mutex);
        if (m_next >= m_items.size() || m_sink.cancelRequested()) {
            return std::nullopt;
        }
        const int index = m_next++;
        m_building.insert(index);
        showEarliest();
        return index;
    }

    // Strips join in the items' order: each waits for those before it. The sink takes them
    // outside the lock (the window compresses each one), so that the other threads' progress
    // and cancel checks do not wait on it; one thread at a time hands strips out, and a strip
    // that finishes meanwhile is handed out by that thread too.
    void finished(int index, QImage strip, std::optional<VideoFacts> facts) {
        {
            std::lock_guard lock(m_mutex);
            m_building.erase(index);
            m_done.emplace(index, Done{std::move(strip), std::move(facts)});
            showEarliest();
            if (m_handingOut) {
                return;
            }
            m_handingOut = true;
        }
        while (true) {
            Done next;
            {
                std::lock_guard lock(m_mutex);
                const auto it = m_done.find(m_nextOut);
                if (it == m_done.end()) {
                    m_handingOut = false;
                    return;
                }
                next = std::move(it->second);
                m_done.erase(it);
                ++m_nextOut;
            }
            try {
                if (next.facts) {
                    m_sink.setFacts(*next.facts);
                }
                m_sink.addImage(next.strip);
            } catch (...) {
                std::lock_guard lock(m_mutex);
                m_handingOut = false;
                throw;
            }
        }
    }

    void progress(int index, int percent) {
        std::lock_guard lock(m_mutex);
        if (!m_building.empty() && *m_building.begin() == index) {
            m_sink.setProgress(percent);
        }
    }

    void noPicture(const QString& path, const QString& why) {
        std::lock_guard lock(m_mutex);
        m_sink.noPicture(path, why);
    }

    bool cancelRequested() {
        std::lock_guard lock(m_mutex);
        return m_sink.cancelRequested();
    }

private:
    // The label and caption name the earliest item still being built.
    void showEarliest() {
        if (m_building.empty() || *m_building.begin() == m_shown) {
            return;
        }
        m_shown = *m_building.begin();
        m_sink.setLabel(PathRules::native().fileName(m_items[m_shown]));
        m_sink.setCaption(stripProgressCaption(m_shown, static_cast<int>(m_items.size())));
    }

    const QStringList& m_items;
    std::mutex m_mutex;
    int m_next;
    int m_nextOut;
    int m_shown = -1;
    std::set<int> m_building;
    // A strip done, and what the device said of its video, until those before it are out.
    struct Done {
        QImage strip;
        std::optional<VideoFacts> facts;
    };
    std::map<int, Done> m_done;
    bool m_handingOut = false; // a thread is handing strips to the sink
    StripSink& m_sink;
};

// One item's view of the build: its progress counts only while it is the earliest.
class CoordinatedItemSink final : public StripSink {
public:
    CoordinatedItemSink(Coordinator& coordinator, int index)
        : m_coordinator(coordinator)
        , m_index(index) {}

    void setCaption(const QString&) override {}
    void setLabel(const QString&) override {}
    void setProgress(int percent) override { m_coordinator.progress(m_index, percent); }
    bool cancelRequested() override { return m_coordinator.cancelRequested(); }
    void pumpMessages() override {}
    int imageCount() const override { return 0; }
    void addImage(const QImage&) override {}
    void noPicture(const QString& path, const QString& why) override {
        m_coordinator.noPicture(path, why);
    }
    // Told to the sink with the strip, in the items' order.
    void setFacts(const VideoFacts& facts) override { m_facts = facts; }
    std::optional<VideoFacts> takeFacts() { return std::move(m_facts); }

private:
    Coordinator& m_coordinator;
    int m_index;
    std::optional<VideoFacts> m_facts;
};

} // namespace

void buildStripsAtOnce(const MciLayer& like, const StripRun& run, const QStringList& items,
                       int first, StripSink& sink, int jobs,
                       const std::function<void()>& onThreadStart) {
    Coordinator coordinator(items, first, sink);
    std::mutex traceMutex;
    const auto work = [&] {
        try {
            if (onThreadStart) {
                onThreadStart();
            }
            const auto layer = std::make_unique<MciLayer>(like.factory());
            if (like.trace()) {
                layer->setTrace([&](const QString& command, const MciResult& result) {
                    std::lock_guard lock(traceMutex);
                    like.trace()(command, result);
                });
            }
            while (const auto index = coordinator.claim()) {
                CoordinatedItemSink itemSink(coordinator, *index);
                QImage strip;
                try {
                    strip = buildItemStrip(*layer, run, items[*index], itemSink);
                } catch (const std::exception&) {
                    // Out of memory at worst: a black strip keeps the list and its strips in
                    // step.
                    strip = QImage(run.width, run.height, QImage::Format_RGB32);
                    strip.fill(Qt::black);
                }
                coordinator.finished(*index, std::move(strip), itemSink.takeFacts());
            }
        } catch (const std::exception&) {
            // Nothing leaves a thread; the other threads build on, and a full build fills up
            // with black strips.
        }
    };
    const qsizetype left = items.size() - first;
    std::vector<std::thread> threads;
    for (qsizetype t = 1; t < std::min<qsizetype>(jobs, left); ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads than asked for build all the same
        }
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (run.mode == StripMode::Full && sink.imageCount() < items.size()) {
        QImage blank(run.width, run.height, QImage::Format_RGB32);
        blank.fill(Qt::black);
        sink.addBlankImages(blank, static_cast<int>(items.size()) - sink.imageCount());
    }
}

} // namespace fw
