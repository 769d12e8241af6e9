#pragma once

// Measures a stream whose container lists no packets (Matroska, WebM, MPEG-TS and -PS) without
// reading the whole file: from its duration and frame rate where frames need only land near
// their place, and otherwise from samples of its timestamps (the start, spots spread over the
// file and the end). Where the samples keep to one frame rate, the pictures are counted by that
// clock; where they do not (pictures dropped or held, a variable rate), nothing is said and the
// caller counts every packet (scanPackets in indexreader.h).

#include "frameindex.h"
#include "indexreader.h"

#include <optional>
#include <vector>

namespace fw {

class VideoInput;

// The stamps of a packet of the video stream; AV_NOPTS_VALUE where it has none.
struct PacketStamp {
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    bool key = false;
};

// Packets of the video stream read in a row.
struct PacketWindow {
    std::vector<PacketStamp> packets; // in decoding order
    bool reachedEnd = false;          // the window ends with the file

    // The times of its keyframes: presentation times, else decoding times; or the reverse.
    std::vector<int64_t> keys(bool decodingTimes = false) const;
};

// The first picture, decoded from the file's start, and the window of packets from its first
// keyframe on.
struct StreamStart {
    av::Frame first; // null when no picture came out
    PacketWindow window;
};
StreamStart readStreamStart(VideoInput& input, const FirstPictureDecoder& decode);

// Reads the start on, from where the first picture left the input, to its second keyframe, for
// the spacing of keyframes. False on a read error.
bool readStartKeys(VideoInput& input, PacketWindow& start);

// The frame model by the container's duration and frame rate, frame 0 at firstPictureTs, and
// the keyframes of the start: for frames that need only land near their place. Nothing where
// the duration or the rate is unknown.
std::optional<FrameIndex> estimateFrameIndex(const StreamFacts& stream, int64_t firstPictureTs,
                                             const PacketWindow& start);

// The frame model from samples of the stream read from input (the start read on by
// readStartKeys), when they keep to the frame rate and the container keeps the pictures' times
// after a seek (MPEG-PS does not);
// the keyframes are the container's seek points where it lists them (Matroska's cues).
std::optional<FrameIndex> sampleFrameIndex(VideoInput& input, const StreamFacts& stream,
                                           int64_t firstPictureTs, const PacketWindow& start);

// The judgement on windows already read (the first one from the file's first keyframe, the last
// one reaching the end of the file): the rate model where every picture in them lies on the
// frame rate's clock, one after another, by presentation times or, where packets lack them
// (MPEG-PS), by decoding times.
std::optional<FrameIndex> regularFrameIndex(const StreamFacts& stream, int64_t firstPictureTs,
                                            const std::vector<PacketWindow>& windows,
                                            std::vector<int64_t> cueKeys);

} // namespace fw
