#pragma once

// Measures a stream whose container lists no packets (Matroska, WebM, MPEG-TS and -PS) without
// reading the whole file: its timeline runs from the first picture's time to the end of the last
// one, read at the end of the file, and where the container's clock may break (MPEG-TS and -PS)
// the breaks are found from samples of its timestamps (clockbreaks.h) and its parts joined back
// to back. Pictures dropped, held or missing for a while need no count: frame n is the picture
// on screen at tick n of the frame clock (frameindex.h).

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
    int64_t duration = 0; // 0: not known
    int64_t pos = -1;     // -1: not known
    int size = 0;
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

// The frame model of the stream read from input, frame 0 at firstPictureTs, start being the
// packets read from the first keyframe on (read on here): the start, the clock's breaks where it
// may have any (the input then joins the parts), the end; the keyframes are the container's
// seek points where it lists them (Matroska's cues), else those read. Nothing where no frame
// rate is known or the end cannot be read.
std::optional<FrameIndex> measureTimeline(VideoInput& input, const StreamFacts& stream,
                                          int64_t firstPictureTs, PacketWindow& start);

// The judgement on windows already read (the start from the file's first keyframe, the end
// reaching the end of the file, on the joined timeline where parts are given).
std::optional<FrameIndex> timelineFromWindows(const StreamFacts& stream, int64_t firstPictureTs,
                                              const PacketWindow& start, const PacketWindow& end,
                                              std::vector<int64_t> cueKeys,
                                              std::vector<ClockPart> parts = {});

} // namespace fw
