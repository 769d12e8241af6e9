#pragma once

// Decodes the picture of any frame of a video: seeks to the keyframe at or before it and
// decodes forward, or goes on from the last picture where that is cheaper. Exact: the picture
// handed out is the one shown at the frame asked for, whatever the reordering, open GOPs or
// timestamps of the file.

#include "ffmpeg.h"
#include "frameindex.h"

#include <memory>
#include <optional>

namespace fw {

class Deadline;
class VideoInput;

class SeekingDecoder {
public:
    // Decodes input's video stream with threads threads; ok() tells whether a decoder opened.
    SeekingDecoder(VideoInput& input, Deadline& deadline, int threads);
    bool ok() const { return m_codec != nullptr && m_packet != nullptr; }

    // Fresh decoders, after the input was opened anew.
    bool restart();

    // Feeds one packet (null at the end) while the first picture has not come out; true, with
    // the picture, once it has. For measuring the stream, before start().
    bool firstPicture(AVPacket* packet, av::Frame& picture);

    // From here on frames are numbered by index; first is the first picture of the file.
    void start(const FrameIndex& index, av::Frame first);

    // The picture shown at frame target (clamped to the video), or null when none could be
    // had. With exact false, a keyframe at most 2 % of the length before target may stand in.
    const AVFrame* pictureAt(int64_t target, bool exact);
    // The frame the picture handed out last shows from.
    int64_t currentFrame() const { return m_current; }
    // The end of the last picture of the file, decoded from the keyframe before the end as the
    // index puts it; nothing where it could not be decoded.
    std::optional<int64_t> endOfLastPicture();

private:
    // Found: m_picture is the one shown at the target (its own, or an earlier one that m_next,
    // shown after the target, proves is still showing). Overshot: the first picture after a seek
    // is shown after the target. NoPicture: none at or before the target came out before the
    // file ended. Failed: a read failed or the deadline passed.
    enum class Outcome { Found, Overshot, NoPicture, Failed };

    av::CodecContext openCodec(bool frameThreads) const;
    void chooseDecoder(bool frameThreads);
    bool isDisposable(const AVPacket* packet) const;
    bool mayStandIn(int64_t frame, int64_t target) const;
    void resetDecoder();
    bool seekTo(int64_t ts);
    bool seekToStart(bool byBytes);
    Outcome decodeForward(int64_t target);
    Outcome takePicture(AVFrame* frame, int64_t target);
    Outcome placePicture(AVFrame* frame, int64_t number, int64_t target);
    bool grab(int64_t target);

    VideoInput& m_input;
    Deadline& m_deadline;
    const FrameIndex* m_index = nullptr;
    bool m_exact = true;

    av::CodecContext m_codec;
    av::CodecContext m_otherCodec;  // with frame threads where m_codec has none, or the reverse
    int m_threads = 1;              // decoder threads
    bool m_frameThreaded = false;   // m_codec decodes with frame threads
    bool m_frameThreadsPay = false; // frame threads are worth having for long runs
    int m_nalLengthSize = -1;       // H.264: its NAL length prefix size, 0 for start codes
    av::Packet m_packet;

    // Where reading the stream stands:
    //   Broken    - nothing to go on from (after start(), a failed read or decode, or the other
    //               decoder chosen): the next picture needs a seek;
    //   AtSeek    - just sought (or back at the start): packets before the first keyframe are
    //               left out;
    //   Decoding  - decoding on, packet after packet, from a keyframe or the file's start;
    //   Draining  - the end of the file was sent: the decoder gives the pictures it holds;
    //   Exhausted - and has given them all: the last picture stays shown.
    enum class Reading { Broken, AtSeek, Decoding, Draining, Exhausted };
    bool decodesOn() const {
        return m_reading == Reading::Decoding || m_reading == Reading::Draining;
    }

    // The picture shown at m_current and the next picture already decoded, if any (frame
    // m_nextFrame): pictures come out in the order shown, so none lies between them.
    av::Frame m_picture;
    int64_t m_current = -1;
    av::Frame m_next;
    int64_t m_nextFrame = -1;
    Reading m_reading = Reading::Broken;
    int64_t m_lastTs = AV_NOPTS_VALUE;
    int64_t m_lastDuration = 0;               // of the last picture, its repeated fields counted
    bool m_fromStart = false;                 // reading from the file's first byte, not from a seek
    int64_t m_leadingBefore = AV_NOPTS_VALUE; // pictures before this timestamp are leading
    int64_t m_seekKeyTime = AV_NOPTS_VALUE;   // the keyframe packet decoding starts from
    // How much later than its packet's time (as the key times hold it) a keyframe's picture was
    // shown, the most seen: an open GOP's B-frames in AVI come before the keyframe they follow
    // in decoding order.
    int64_t m_keyLag = 0;
    // The decoding time of the first packet read since the seek, and the earliest such time
    // from which, for the target at hand, no keyframe comes before one shown past the target.
    int64_t m_landedDts = AV_NOPTS_VALUE;
    int64_t m_noKeyFrom = AV_NOPTS_VALUE;
    int64_t m_farthestKey = INT64_MIN; // the latest keyframe a seek found
    bool m_firstSinceSeek = true;      // no picture came out since the seek
    int64_t m_decodedSinceStart = 0;   // sequential: pictures out since the start of the file
};

} // namespace fw
