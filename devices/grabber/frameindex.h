#pragma once

// The frame model of a video. A frame number is a tick of the stream's frame clock along its
// presentation timeline, and frame n is the picture on screen at tick n: what a player shows at
// that moment. The timeline runs from the first picture's time to the end of the last one, as
// the timestamps say; gaps where pictures are missing are kept, and where a container's clock
// restarts or leaps (a joined MPEG-TS or -PS) the parts are joined back to back (clockbreaks.h).
// Plain data and arithmetic: what fills it from a file is in indexreader.h and
// timelinesampler.h.

extern "C" {
#include <libavutil/rational.h>
}

#include "clockbreaks.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fw {

// Frame numbers map to timestamps of the video stream (in its time base) in one of three ways:
// - by the frame rate's clock from the first picture's timestamp: frame n is the picture on
//   screen n frame durations in, whatever the pictures' own rhythm (a variable rate, pictures
//   dropped or held, pulldown, an idle gap);
// - a table holds the presentation time of every picture, sorted, where no frame rate is known
//   at all: the pictures' own times are all there is;
// - a stream without timestamps (a bare elementary stream) is sequential: frames are counted as
//   they come out of the decoder from the start of the file, and only the start is sought.
// Timestamps are on the joined timeline where the clock breaks (parts; the input adds each
// part's offset to its packets' times).
struct FrameIndex {
    bool table = false;
    bool sequential = false;
    std::vector<int64_t> times; // table: presentation time of frame n
    int64_t t0 = 0;             // rate: timestamp of frame 0
    double ticksPerFrame = 1.0; // rate: frame duration in stream ticks
    int64_t length = 0;         // frames
    AVRational timeBase{1, 1};
    std::vector<int64_t> keyTimes; // times of the keyframe packets, sorted
    std::vector<ClockPart> parts;  // where the clock breaks; fewer than two: it never does
    // Pictures at the end carried no time of their own: the last one's end is only a guess
    // until they are decoded.
    bool endGuessed = false;
    // Whether keyTimes lists every keyframe (or every point a seek can land on). Where only
    // samples of the file were read it does not: keyframes are then taken to lie at most
    // keySpacing ticks apart, the widest spacing the samples showed, and where every keyframe
    // seen lay on one grid (an encoder's fixed interval), keyGrid ticks apart from
    // keyGridOrigin, in decoding times where packets have them (an open GOP's keyframe is
    // shown later after its first than after the rest).
    bool keysComplete = true;
    int64_t keySpacing = 0;
    int64_t keyGrid = 0;
    int64_t keyGridOrigin = 0;

    int64_t timeOf(int64_t frame) const;
    // The frame a picture with this timestamp shows from; -1 before frame 0 (table).
    int64_t frameOf(int64_t ts) const;
    int64_t lengthMs() const;
    // The time of frame from frame 0's, in milliseconds; the length at or past the end.
    int64_t msOf(int64_t frame) const;
    // The frame shown at ms; the length at or past the end.
    int64_t frameAtMs(int64_t ms) const;
    // The first keyframe time after ts; keyTimes.end() when there is none.
    std::vector<int64_t>::const_iterator keyAfter(int64_t ts) const;
    // Whether a keyframe lies after from and at or before to: a seek to `to` lands past from.
    bool keyBetween(int64_t from, int64_t to) const;
    // The latest keyframe at or before ts, as far as known; nothing when none is.
    std::optional<int64_t> keyAtOrBefore(int64_t ts) const;
    // Where keyframes keep to a grid, the one it puts at or before ts; its spacing refined by
    // the latest keyframe found on it since (a program stream's spacing at its start may be off
    // by a frame or two). Nothing without a grid.
    std::optional<int64_t> gridKeyAtOrBefore(int64_t ts, int64_t latestFound = INT64_MIN) const;
    // One second in stream ticks, at least one tick.
    int64_t secondInTicks() const;

private:
    double ticksToMs(double ticks) const;
};

// What reading the video stream's packets (or the container's index of them) found.
struct PacketFacts {
    int64_t count = 0;      // packets that carry a picture
    bool allHavePts = true; // every one of them has a presentation timestamp
    bool complete = false;  // the reading reached the end of the stream
    std::vector<int64_t> pts;
    std::vector<int64_t> keyTimes; // pts (or dts) of keyframe packets, in file order
};

// What the container says of the stream.
struct StreamFacts {
    AVRational timeBase{1, 1};
    AVRational frameRate{0, 1}; // {0, 1}: none known
    int64_t declaredFrames = 0; // the container's frame count; 0 when it gives none
    // Whether declaredFrames counts frames without a picture of their own (an AVI's empty
    // chunks); elsewhere it counts ticks of the clock over the pictures' times.
    bool emptyFramesCounted = false;
    std::optional<int64_t> duration; // in ticks, where the container gives one
    // The stream's duration or else the whole file's, in ticks, where either is known.
    std::optional<int64_t> anyDuration;

    bool rateKnown() const { return frameRate.num > 0 && frameRate.den > 0; }
    // A frame's duration in ticks of the time base, where the rate is known.
    double ticksPerFrame() const { return 1.0 / (av_q2d(frameRate) * av_q2d(timeBase)); }
    bool timeless = false; // a bare elementary stream
};

// The frame index of a stream from its packets; firstPictureTs is the timestamp of the first
// picture decoded from the file's start, which fixes where frame 0 lies (1, not 0, in an AVI
// with B-frames). Where every picture's time is known (an MP4's index), the timeline ends with
// the last picture, which lasts as long as the one before it. Nothing when no length can be had.
std::optional<FrameIndex> buildFrameIndex(const PacketFacts& facts, const StreamFacts& stream,
                                          std::optional<int64_t> firstPictureTs);

} // namespace fw
