#pragma once

// Where the clock of a container whose clocks may restart or leap (MPEG-TS and -PS: two
// recordings joined with cat, a broadcast whose clock jumps) breaks, found without reading the
// whole file: timestamps are sampled at spots spread over its bytes, and between two samples that
// disagree (a step back, or a leap forward longer than the bytes between them can hold) the break
// is narrowed down by bisection over byte positions and read out packet by packet. The parts are
// then joined back to back: each one starts where the last picture of the one before ends.

#include <cstdint>
#include <functional>
#include <vector>

namespace fw {

// A packet of the video stream with a timestamp of its own: where it lies in the file, its
// decoding time (its presentation time where it has none) and its presentation time (ts again
// where it has none), with its duration, in stream ticks.
struct StampedPacket {
    int64_t pos = 0;
    int64_t ts = 0;
    int64_t pts = 0;
    int64_t duration = 0;
};

// Reads the stamped packets of the video stream whose positions lie from `from` on, in file
// order: at most `most`, none at or past `until` except the first one when `until` is `from`
// (a probe reads the first packet at or after a byte position). Empty at the end of the file or
// on an error.
using StampReader =
    std::function<std::vector<StampedPacket>(int64_t from, int64_t until, int most)>;

struct ClockLimits {
    int64_t leap = 0;          // a step forward longer than this between packets is a break
    int64_t back = 0;          // a step back longer than this is (reordering stays within it)
    double ticksPerByte = 0.0; // the most time a byte of the file may hold
};

// Where a new clock begins, and how the parts on either side of it meet.
struct ClockBreak {
    int64_t pos = 0;        // the first packet on the new clock
    int64_t endBefore = 0;  // the end of the last picture before it, on the old clock
    int64_t startAfter = 0; // the first picture's time after it, on the new clock
};

// The breaks of a file of fileSize bytes, rising, from samples at spots spread evenly over it.
std::vector<ClockBreak> findClockBreaks(const StampReader& read, int64_t fileSize,
                                        const ClockLimits& limits, int spots);

// A stretch of the file on one clock, placed on the timeline: its packets' times plus offset.
struct ClockPart {
    int64_t pos = 0;    // the byte its first packet begins at
    int64_t offset = 0; // added to its timestamps
    int64_t start = 0;  // its first picture's time on the timeline
};

// The parts between the breaks, joined back to back from the first picture's time on (the
// first part keeps its own times).
std::vector<ClockPart> joinParts(const std::vector<ClockBreak>& breaks, int64_t firstTs);

} // namespace fw
