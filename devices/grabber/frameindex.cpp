/*
 * Turns frame numbers into stream timestamps and milliseconds and back, either by the frame rate's
 * clock from t0 or by a sorted table of picture times. It also estimates where keyframes lie: from
 * the listed keyframe times, or, where that list is incomplete, from the widest spacing seen or a
 * fixed grid. buildFrameIndex picks the model from the packet and container facts and sets the
 * length; the other methods only read the index.
 */
#include "frameindex.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>

namespace fw {

// Table frames are clamped to 0..length-1, so frame length gives the last picture's time. By rate:
// t0 1001 at 3003.0 ticks a frame puts frame 2 at 7007.
int64_t FrameIndex::timeOf(int64_t frame) const {
    if (table) {
        return times[static_cast<size_t>(std::clamp<int64_t>(frame, 0, length - 1))];
    }
    return t0 + static_cast<int64_t>(std::llround(static_cast<double>(frame) * ticksPerFrame));
}

// Table: the count of times at or before ts, less one, so a ts between two pictures gives the
// earlier one and a ts before the first gives -1. By rate it rounds to the nearest frame.
int64_t FrameIndex::frameOf(int64_t ts) const {
    if (table) {
        const auto it = std::upper_bound(times.begin(), times.end(), ts);
        return static_cast<int64_t>(it - times.begin()) - 1;
    }
    return static_cast<int64_t>(std::floor(static_cast<double>(ts - t0) / ticksPerFrame + 0.5));
}

double FrameIndex::ticksToMs(double ticks) const {
    return ticks * 1000.0 * av_q2d(timeBase);
}

// A table holds no duration for its last picture, so the first-to-last span is stretched by
// length/(length-1): 5 pictures spread over 400 ticks count as 500. A single picture counts as
// ticksPerFrame.
int64_t FrameIndex::lengthMs() const {
    if (table) {
        const double last = length > 1
                                ? static_cast<double>(times.back() - times.front()) *
                                      static_cast<double>(length) / static_cast<double>(length - 1)
                                : ticksPerFrame;
        return std::llround(ticksToMs(last));
    }
    return std::llround(ticksToMs(static_cast<double>(length) * ticksPerFrame));
}

// Any frame at or past the end maps to the full duration, so the length round-trips through
// frameAtMs.
int64_t FrameIndex::msOf(int64_t frame) const {
    if (frame >= length) {
        return lengthMs();
    }
    return std::llround(ticksToMs(static_cast<double>(timeOf(frame) - timeOf(0))));
}

// The 1e-6 keeps an ms value that lands exactly on a frame boundary from flooring to the frame
// before through rounding error. At 40 ticks a frame in a 1/1000 base, 80 ms gives 80 ticks, which
// is frame 2.
int64_t FrameIndex::frameAtMs(int64_t ms) const {
    if (ms >= lengthMs()) {
        return length;
    }
    const double ticks = static_cast<double>(ms) / 1000.0 / av_q2d(timeBase);
    if (table) {
        const int64_t ts = times.front() + static_cast<int64_t>(std::floor(ticks + 1e-6));
        return std::max<int64_t>(0, frameOf(ts));
    }
    return std::max<int64_t>(0, static_cast<int64_t>(std::floor(ticks / ticksPerFrame + 1e-6)));
}

std::vector<int64_t>::const_iterator FrameIndex::keyAfter(int64_t ts) const {
    return std::upper_bound(keyTimes.begin(), keyTimes.end(), ts);
}

// A listed keyframe in (from, to] settles it. Otherwise, with a grid, the latest keyframe
// estimated at or before `to` must lie past from. Without one, a gap at least keySpacing wide must
// hold an unlisted keyframe.
bool FrameIndex::keyBetween(int64_t from, int64_t to) const {
    const auto key = keyAfter(from);
    if (key != keyTimes.end() && *key <= to) {
        return true;
    }
    if (keysComplete) {
        return false;
    }
    if (const std::optional<int64_t> last = keyAtOrBefore(to); keyGrid > 0 && last) {
        return *last > from;
    }
    return to - from >= keySpacing;
}

// A grid point takes precedence over a listed keyframe. Within keySpacing of frame 0 only a listed
// keyframe counts.
std::optional<int64_t> FrameIndex::keyAtOrBefore(int64_t ts) const {
    const auto key = keyAfter(ts);
    std::optional<int64_t> known;
    if (key != keyTimes.begin()) {
        known = *(key - 1);
    }
    if (keysComplete) {
        return known;
    }
    if (const std::optional<int64_t> onGrid = gridKeyAtOrBefore(ts)) {
        return onGrid;
    }
    if (ts - keySpacing <= timeOf(0)) {
        return known;
    }
    // Unlisted keyframes lie at most keySpacing apart: the nearest is at most that far back.
    return std::max(known.value_or(INT64_MIN), ts - keySpacing);
}

// Origin 0, grid 100, latest found 1010: steps round to 10, so the grid becomes 101, and ts 550
// gives 505.
std::optional<int64_t> FrameIndex::gridKeyAtOrBefore(int64_t ts, int64_t latestFound) const {
    if (keysComplete || keyGrid <= 0 || ts < keyGridOrigin) {
        return std::nullopt;
    }
    double grid = static_cast<double>(keyGrid);
    if (latestFound > keyGridOrigin) {
        const double steps = std::round(static_cast<double>(latestFound - keyGridOrigin) / grid);
        if (steps >= 1) {
            grid = static_cast<double>(latestFound - keyGridOrigin) / steps;
        }
    }
    return keyGridOrigin +
           static_cast<int64_t>(std::floor(static_cast<double>(ts - keyGridOrigin) / grid) * grid);
}

// Ticks per second: 90000 for a 1/90000 base; a base coarser than a second would round to 0, so
// the result is raised to 1.
int64_t FrameIndex::secondInTicks() const {
    return std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, timeBase));
}

std::optional<FrameIndex> buildFrameIndex(const PacketFacts& facts, const StreamFacts& stream,
                                          std::optional<int64_t> firstPictureTs) {
    FrameIndex index;
    index.timeBase = stream.timeBase;
    index.keyTimes = facts.keyTimes;
    // Keyframe times arrive in file order; the lookups binary-search them, so they must be sorted.
    std::sort(index.keyTimes.begin(), index.keyTimes.end());

    const AVRational rate = stream.frameRate;
    const bool rateKnown = stream.rateKnown();
    if (rateKnown) {
        index.ticksPerFrame = stream.ticksPerFrame();
    }

    std::vector<int64_t> times = facts.pts;
    std::sort(times.begin(), times.end());
    // Duplicate times would give two frames the same time, so only one of each is kept.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const int64_t counted = static_cast<int64_t>(times.size());
    const int64_t declared = stream.declaredFrames;
    // A container that counts more frames than it stores pictures (empty AVI chunks) numbers
    // frames by the clock, not by pictures.
    const bool gaps = rateKnown && stream.emptyFramesCounted && declared > facts.count;

    if (stream.timeless) {
        index.sequential = true;
        if (facts.complete && facts.count > 0) {
            index.length = facts.count;
        } else if (rateKnown && stream.duration) {
            index.length = std::llround(static_cast<double>(*stream.duration) *
                                        av_q2d(stream.timeBase) * av_q2d(rate));
        }
    } else if (facts.complete && facts.allHavePts && counted > 0 && counted == facts.count &&
               !gaps && rateKnown) {
        // t0 falls back to the earliest pts when no first picture was decoded. With times ending
        // at 9600, the last lasting 400 ticks, and 400 ticks a frame, the length is 10000/400 =
        // 25.
        const int64_t t0 = firstPictureTs.value_or(times.front());
        const int64_t lastLasts = counted > 1 ? times[static_cast<size_t>(counted - 1)] -
                                                    times[static_cast<size_t>(counted - 2)]
                                              : std::llround(index.ticksPerFrame);
        // A file cut short keeps an index that goes on past what is left.
        index.length = std::max<int64_t>(
            declared,
            std::llround(static_cast<double>(times.back() + lastLasts - t0) / index.ticksPerFrame));
    } else if (facts.complete && facts.allHavePts && counted > 0 && counted == facts.count &&
               !gaps) {
        index.table = true;
        index.times = std::move(times);
        index.length = counted;
    } else if (rateKnown) {
        if (declared > 0) {
            index.length = declared;
        } else if (facts.complete && facts.count > 0) {
            index.length = facts.count;
        } else {
            const double seconds =
                stream.duration ? static_cast<double>(*stream.duration) * av_q2d(stream.timeBase)
                                : 0.0;
            index.length = std::llround(seconds * av_q2d(rate));
        }
    } else if (facts.complete && counted > 0 && counted == facts.count) {
        // No frame rate at all: the pictures' own times are all there is.
        index.table = true;
        index.times = std::move(times);
        index.length = counted;
    } else {
        return std::nullopt;
    }
    if (index.length <= 0) {
        return std::nullopt;
    }
    // Frame 0 sits at the first picture's time, or at 0 when that picture had none.
    if (!index.table) {
        index.t0 = firstPictureTs.value_or(0);
    }
    return index;
}

} // namespace fw
