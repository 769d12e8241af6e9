#include "decodersahead.h"

#include "seekingdecoder.h"
#include "videoinput.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace fw {

namespace {

// As long as the device gives an open or a command of its own.
constexpr auto kOpenDeadline = std::chrono::seconds(30);
constexpr auto kTargetDeadline = std::chrono::seconds(20);

} // namespace

std::vector<size_t> DecodersAhead::runStarts(const std::vector<int64_t>& targets,
                                             const FrameIndex& index) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (i == 0) {
            starts.push_back(0);
            continue;
        }
        if (index.keyBetween(index.timeOf(targets[i - 1]), index.timeOf(targets[i]))) {
            starts.push_back(i);
        }
    }
    return starts;
}

DecodersAhead::DecodersAhead(const VideoInput& input, const FrameIndex& index, const AVFrame* first,
                             std::vector<int64_t> targets, int decoders)
    : m_element(input.element())
    , m_file(input.file())
    , m_index(index)
    , m_first(av_frame_clone(first))
    , m_targets(std::move(targets)) {
    const std::vector<size_t> starts = runStarts(m_targets, m_index);
    for (size_t r = 0; r < starts.size(); ++r) {
        m_runs.push_back(Run{starts[r], r + 1 < starts.size() ? starts[r + 1] : m_targets.size()});
    }
    // No more decoders than runs after the caller's: each opens the file and holds pictures of
    // its own, for nothing where there is no run for it.
    const size_t runsAhead = m_runs.empty() ? 0 : m_runs.size() - 1;
    const int threads =
        static_cast<int>(std::min(runsAhead, static_cast<size_t>(std::max(1, decoders))));
    m_decoders = std::max(1, threads);
    // The first run is the caller's: its decoder is asked for the first target at once and
    // stands where it drew the cell before, while a decoder ahead would first open the file. The
    // decoders ahead start on the runs after it.
    if (!m_runs.empty()) {
        m_runs[0].state = RunState::Caller;
        m_nextRun = 1;
        m_callerRun = 0;
    }
    try {
        for (int i = 0; i < threads; ++i) {
            m_deadlines.push_back(std::make_unique<Deadline>());
            Deadline& deadline = *m_deadlines.back();
            m_threads.emplace_back([this, &deadline] { decodeAhead(deadline); });
        }
    } catch (...) {
        stopThreads();
        throw;
    }
}

DecodersAhead::~DecodersAhead() {
    stopThreads();
}

void DecodersAhead::stopThreads() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Set before the deadlines expire: a decoder that starts a deadline after this sees it.
    m_stopping = true;
    for (const auto& deadline : m_deadlines) {
        deadline->expire();
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
}

bool DecodersAhead::holds(int64_t target) const {
    return std::binary_search(m_targets.begin(), m_targets.end(), target);
}

// Decoders ahead keep at most one run each in hand beyond the caller's.
bool DecodersAhead::mayBegin(size_t run) const {
    return run < m_runs.size() && static_cast<long>(run) <= m_callerRun + m_decoders;
}

std::optional<Picture> DecodersAhead::take(int64_t target) {
    const auto at = std::lower_bound(m_targets.begin(), m_targets.end(), target);
    if (at == m_targets.end() || *at != target) {
        return std::nullopt;
    }
    const size_t i = static_cast<size_t>(at - m_targets.begin());
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), i,
                                        [](size_t k, const Run& run) { return k < run.first; });
    const size_t r = static_cast<size_t>(after - m_runs.begin()) - 1;

    std::unique_lock lock(m_mutex);
    m_callerRun = std::max(m_callerRun, static_cast<long>(r));
    m_pictures.erase(m_pictures.begin(), m_pictures.lower_bound(target));
    if (m_runs[r].state == RunState::Waiting) {
        // Not begun: the caller decodes it, and the runs it passed by are given up.
        for (size_t q = m_nextRun; q <= r; ++q) {
            m_runs[q].state = RunState::Caller;
        }
        m_nextRun = r + 1;
    }
    m_changed.notify_all();
    if (m_runs[r].state == RunState::Caller) {
        return std::nullopt;
    }
    m_changed.wait(
        lock, [&] { return m_pictures.count(target) != 0 || m_runs[r].state == RunState::Done; });
    const auto found = m_pictures.find(target);
    if (found == m_pictures.end()) {
        return std::nullopt;
    }
    av::Frame frame(av_frame_clone(found->second.frame.get()));
    if (!frame) {
        return std::nullopt;
    }
    return Picture{std::move(frame), found->second.shownFrom};
}

// One decoder's thread: begins the next run as soon as it may, until the device closes.
void DecodersAhead::decodeAhead(Deadline& deadline) {
    std::unique_ptr<VideoInput> input;
    std::unique_ptr<SeekingDecoder> decoder;
    bool broken = false; // this decoder could not open the file: it takes no further run
    while (!broken) {
        size_t r = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || mayBegin(m_nextRun); });
            if (m_stop) {
                return;
            }
            r = m_nextRun++;
            m_runs[r].state = RunState::Ahead;
        }
        try {
            if (!decoder) {
                deadline.start(kOpenDeadline);
                // One decoder thread each: the cores are shared among the decoders.
                input = m_stopping ? nullptr : VideoInput::open(m_element, m_file, deadline);
                decoder = input ? std::make_unique<SeekingDecoder>(*input, deadline, 1) : nullptr;
                broken = !decoder || !decoder->ok();
                if (!broken) {
                    decoder->start(m_index, av::Frame(av_frame_clone(m_first.get())));
                }
            }
            for (size_t i = m_runs[r].first; i < m_runs[r].end && !broken; ++i) {
                deadline.start(kTargetDeadline);
                const AVFrame* picture =
                    m_stopping ? nullptr : decoder->pictureAt(m_targets[i], /*exact=*/true);
                av::Frame frame(picture != nullptr ? av_frame_clone(picture) : nullptr);
                if (!frame) {
                    break;
                }
                std::lock_guard lock(m_mutex);
                m_pictures.emplace(m_targets[i],
                                   Picture{std::move(frame), decoder->currentFrame()});
                m_changed.notify_all();
            }
        } catch (...) {
            // Out of memory at worst: the caller decodes what is missing itself.
            broken = true;
        }
        std::lock_guard lock(m_mutex);
        m_runs[r].state = RunState::Done;
        m_changed.notify_all();
    }
}

} // namespace fw
