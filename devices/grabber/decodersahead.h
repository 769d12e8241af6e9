#pragma once

// Decoders of one file on threads of their own, each decoding a strip's cells ahead of the
// device handing them out: the cores of a machine decode different groups of pictures of one
// file at once, where frame threads give little after every seek. The cells are planned
// in runs: cells with no keyframe between them form one run, which one decoder decodes on from
// the first to the last, so no picture is decoded twice. They only ever hand out the picture
// shown at a frame asked for exactly, so what a strip shows does not depend on them.

#include "ffmpeg.h"
#include "frameindex.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace fw {

class Deadline;
class OpenedFile;
class VideoInput;

struct Picture {
    av::Frame frame;
    int64_t shownFrom = -1; // the frame the picture is shown from
};

class DecodersAhead {
public:
    // Up to decoders threads, no more than there are runs after the first, decode the runs of
    // targets (rising) of input's file after the first, each with a decoder of its own opened on
    // its first run; the first run is the caller's. index and first are the device's
    // measurement of the stream, so frames are numbered alike. Throws where a thread cannot
    // start.
    DecodersAhead(const VideoInput& input, const FrameIndex& index, const AVFrame* first,
                  std::vector<int64_t> targets, int decoders);
    ~DecodersAhead();
    DecodersAhead(const DecodersAhead&) = delete;
    DecodersAhead& operator=(const DecodersAhead&) = delete;

    bool holds(int64_t target) const;
    // The picture of a target held, waiting for the decoder ahead that has its run. Nothing
    // where the caller decodes it itself, for one of two reasons alike to it: the run had not
    // begun (it is then the caller's, with the runs before it not begun yet, and no decoder
    // ahead begins them), or its decoder ahead is Done without this picture. The pictures of
    // targets before it are dropped.
    std::optional<Picture> take(int64_t target);

    // Runs of targets, each given by the index of its first target: targets[i] and
    // targets[i + 1] share a run when no keyframe of index lies after the first and at or
    // before the second.
    static std::vector<size_t> runStarts(const std::vector<int64_t>& targets,
                                         const FrameIndex& index);

private:
    // A run's state. Runs are begun in order, each once: by a decoder ahead (Waiting, then
    // Ahead, then Done, whether its pictures came or not), or by the caller, which takes the
    // runs it reaches before any decoder ahead began them (Waiting, then Caller).
    enum class RunState { Waiting, Caller, Ahead, Done };
    struct Run {
        size_t first = 0; // index into m_targets
        size_t end = 0;
        RunState state = RunState::Waiting;
    };

    void decodeAhead(Deadline& deadline);
    bool mayBegin(size_t run) const;
    void stopThreads();

    // The device's file, read again by each decoder: the same file, whatever its name holds now.
    const QString m_element;
    const std::shared_ptr<const OpenedFile> m_file;
    const FrameIndex m_index;
    const av::Frame m_first;
    const std::vector<int64_t> m_targets;
    std::vector<Run> m_runs;
    int m_decoders = 1;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_nextRun = 0;  // the first run still Waiting: runs are begun in order
    long m_callerRun = -1; // the run of the last target taken: decoders ahead keep within reach
    bool m_stop = false;
    std::atomic<bool> m_stopping = false; // m_stop, read by a decode without the lock
    std::map<int64_t, Picture> m_pictures;
    std::vector<std::unique_ptr<Deadline>> m_deadlines;
    std::vector<std::thread> m_threads;
};

} // namespace fw
