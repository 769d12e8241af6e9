#pragma once

// Fills a frame index from a file: from the container's own index where it lists every packet
// and can be trusted, else from one scan of the video stream's packets. Either way the first
// picture is decoded from the file's start on the way (no seek is trusted to find the start
// exactly), through the decoder the caller hands in.

#include "ffmpeg.h"
#include "frameindex.h"

#include <functional>
#include <optional>

namespace fw {

class VideoInput;

// Feeds one packet (null at the end of the file) to a decoder that has not given its first
// picture yet; true, with the picture, once it has.
using FirstPictureDecoder = std::function<bool(AVPacket* packet, av::Frame& picture)>;

struct MeasuredStream {
    PacketFacts facts;
    av::Frame first; // null when no picture came out
};

// The facts from the container's index (MP4 sample tables and fragment headers, AVI indexes),
// reading the file only up to its first picture, so a long video opens as fast as a short one.
// Nothing where the index is missing, cut short or not the packets' own times: the input and the
// decoder have then read past the start, and a scan needs both afresh.
std::optional<MeasuredStream> readContainerIndex(VideoInput& input,
                                                 const FirstPictureDecoder& decode);

// Reads every packet of the video stream once, without decoding more than the first picture.
MeasuredStream scanPackets(VideoInput& input, const FirstPictureDecoder& decode);

// What the container says of the stream, for buildFrameIndex.
StreamFacts streamFacts(const VideoInput& input);

} // namespace fw
