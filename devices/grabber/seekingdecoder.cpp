#include "seekingdecoder.h"

#include "nalunits.h"
#include "videoinput.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

Q_LOGGING_CATEGORY(lcDecoder, "framewick.video.decoder", QtWarningMsg)

// With exact seeking off, a keyframe this close before the target may stand in.
constexpr int kNonExactPercent = 2;
// Below this many frames ahead, decoding on beats seeking.
constexpr int64_t kForwardFrames = 24;
// Runs of pictures from a seek point longer than this are decoded with frame threads.
constexpr int64_t kLongRunFrames = 2 * kForwardFrames;
// Pictures this close before the target are decoded in full even when non-reference pictures
// are skipped, so the target itself is never skipped whatever the reordering.
constexpr int64_t kSkipMarginFrames = 16;
// Seeks that land after the target are retried this many times from further back before the
// grab decodes from the very start.
constexpr int kSeekRetries = 6;

} // namespace

SeekingDecoder::SeekingDecoder(VideoInput& input, Deadline& deadline, int threads)
    : m_input(input)
    , m_deadline(deadline)
    , m_threads(std::max(1, threads)) {
    restart();
}

bool SeekingDecoder::restart() {
    m_codec.reset();
    m_otherCodec.reset();
    if (!m_input.isOpen()) {
        return false;
    }
    if (!m_packet) {
        m_packet.reset(av_packet_alloc());
    }
    const AVCodecParameters* par = m_input.parameters();
    m_nalLengthSize = par->codec_id == AV_CODEC_ID_H264
                          ? h264LengthSize(par->extradata, std::max(0, par->extradata_size))
                          : -1;
    m_frameThreaded = false;
    m_codec = openCodec(false);
    // Frame threads, where the decoder has them, pay off only while the pictures no other refers
    // to are still left out: by this decoder (H.264), or because there are none to leave out
    // (nothing is reordered). Skipped inside the decoder, they would hold the other threads up.
    m_frameThreadsPay = m_codec && m_threads > 1 &&
                        (m_codec->codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0 &&
                        (m_nalLengthSize >= 0 || par->video_delay == 0);
    return ok();
}

// A decoder for the video stream. Slice threads cost nothing; frame threads delay the first
// picture after every seek by a frame each and pay off only over long runs of pictures.
av::CodecContext SeekingDecoder::openCodec(bool frameThreads) const {
    const AVCodecParameters* par = m_input.parameters();
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    av::CodecContext codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), par) < 0) {
        return {};
    }
    codec->pkt_timebase = m_input.stream()->time_base;
    codec->thread_count = m_threads;
    codec->thread_type = frameThreads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    codec->max_pixels = kMaxPixels;
    if (const int rc = avcodec_open2(codec.get(), decoder, nullptr); rc < 0) {
        qCDebug(lcDecoder) << "cannot decode" << m_input.element() << av::errorText(rc);
        return {};
    }
    return codec;
}

// Decodes the next run of pictures, which starts from a seek, with frame threads or without;
// the decoder not chosen is kept for later runs.
void SeekingDecoder::chooseDecoder(bool frameThreads) {
    if (frameThreads == m_frameThreaded || (frameThreads && !m_frameThreadsPay)) {
        return;
    }
    if (!m_otherCodec) {
        m_otherCodec = openCodec(frameThreads);
        if (!m_otherCodec) {
            return;
        }
    }
    std::swap(m_codec, m_otherCodec);
    m_frameThreaded = frameThreads;
    m_reading = Reading::Broken;
}

// A packet no other picture refers to, which need not reach the decoder at all.
bool SeekingDecoder::isDisposable(const AVPacket* packet) const {
    return (packet->flags & AV_PKT_FLAG_DISPOSABLE) != 0 ||
           (m_nalLengthSize >= 0 &&
            isNonReferenceH264(packet->data, static_cast<std::size_t>(std::max(0, packet->size)),
                               m_nalLengthSize));
}

bool SeekingDecoder::firstPicture(AVPacket* packet, av::Frame& picture) {
    if (avcodec_send_packet(m_codec.get(), packet) < 0 && packet == nullptr) {
        return false;
    }
    av::Frame frame(av_frame_alloc());
    if (frame && avcodec_receive_frame(m_codec.get(), frame.get()) >= 0) {
        picture = std::move(frame);
        return true;
    }
    return false;
}

void SeekingDecoder::start(const FrameIndex& index, av::Frame first) {
    m_index = &index;
    m_input.setClockParts(index.parts);
    const int64_t firstTs = first->best_effort_timestamp;
    m_picture = std::move(first);
    m_current = firstTs != AV_NOPTS_VALUE ? std::max<int64_t>(0, index.frameOf(firstTs)) : 0;
    m_reading = Reading::Broken;
}

const AVFrame* SeekingDecoder::pictureAt(int64_t target, bool exact) {
    m_exact = exact;
    return m_index != nullptr && grab(target) ? m_picture.get() : nullptr;
}

void SeekingDecoder::resetDecoder() {
    if (m_codec) {
        avcodec_flush_buffers(m_codec.get());
    }
    m_picture.reset();
    m_next.reset();
    m_current = -1;
    m_nextFrame = -1;
    m_reading = Reading::AtSeek;
    m_firstSinceSeek = true;
    m_landedDts = AV_NOPTS_VALUE;
    m_lastTs = AV_NOPTS_VALUE;
    m_lastDuration = 0;
    m_fromStart = false;
    m_leadingBefore = AV_NOPTS_VALUE;
    m_seekKeyTime = AV_NOPTS_VALUE;
    m_decodedSinceStart = 0;
}

bool SeekingDecoder::seekTo(int64_t ts) {
    resetDecoder();
    return m_input.seek(ts);
}

// Back to the first picture: by its timestamp, or by going back to the first byte where the
// container allows that (a program stream's timestamp search may land past its first GOP).
bool SeekingDecoder::seekToStart(bool byBytes) {
    if (!byBytes) {
        // Landing on any packet, a seek to the first picture's time would land past the packet
        // of its keyframe, which is decoded before it is shown.
        const int64_t before = m_input.seeksLandOnKeyframes() ? 0 : m_index->secondInTicks();
        return seekTo(m_index->timeOf(0) - before) || seekTo(INT64_MIN / 2);
    }
    if (!m_input.canSeekToFirstByte()) {
        return false;
    }
    resetDecoder();
    m_fromStart = true;
    return m_input.seekToFirstByte();
}

std::optional<int64_t> SeekingDecoder::endOfLastPicture() {
    const FrameIndex& index = *m_index;
    const int64_t second = index.secondInTicks();
    // Just before the last keyframe known (a seek may land on any packet), else further and
    // further back.
    const int64_t end = index.timeOf(index.length);
    const std::optional<int64_t> key = index.keyAtOrBefore(end);
    const int64_t margin = index.timeOf(4) - index.timeOf(0);
    int64_t aim = key && *key < end ? *key - margin : end - 2 * second;
    for (int tries = 0; tries < 3; ++tries, aim -= 8 * second) {
        if (m_deadline.passed() || !seekTo(aim)) {
            return std::nullopt;
        }
        // Every picture to the end is kept in turn: none has a number that high.
        const Outcome outcome = decodeForward(4 * index.length + 1000);
        const bool toTheEnd = outcome == Outcome::Found && m_reading == Reading::Exhausted;
        m_reading = Reading::Broken;
        if (toTheEnd && m_lastTs != AV_NOPTS_VALUE) {
            return m_lastTs + m_lastDuration;
        }
    }
    return std::nullopt;
}

// Looks at one decoded picture while searching for target.
SeekingDecoder::Outcome SeekingDecoder::takePicture(AVFrame* frame, int64_t target) {
    const FrameIndex& index = *m_index;
    if (index.sequential) {
        m_firstSinceSeek = false;
        return placePicture(frame, m_decodedSinceStart++, target);
    }
    int64_t ts = frame->best_effort_timestamp;
    if (m_input.picturesMayLackTimes()) {
        // A picture's own time, else the one its predecessor and that one's duration give it:
        // what FFmpeg makes up for it after a seek may be frames off (a film's pulldown).
        ts = frame->pts;
        if (ts == AV_NOPTS_VALUE && m_lastTs != AV_NOPTS_VALUE) {
            ts = m_lastTs + m_lastDuration;
        } else if (ts == AV_NOPTS_VALUE && m_fromStart && m_firstSinceSeek) {
            ts = index.timeOf(0);
        } else if (ts == AV_NOPTS_VALUE) {
            // The first picture after a seek, with no time to go by: left out, as a seek from
            // further back reaches it with one.
            return Outcome::NoPicture;
        }
    }
    if (ts == AV_NOPTS_VALUE || (m_lastTs != AV_NOPTS_VALUE && ts <= m_lastTs)) {
        // The picture drained at the end of a file may carry no time: it follows the last one.
        if (m_lastTs == AV_NOPTS_VALUE) {
            return Outcome::NoPicture;
        }
        ts = index.timeOf(index.frameOf(m_lastTs) + 1);
        if (ts <= m_lastTs) {
            ts = m_lastTs + 1;
        }
    }
    if (m_leadingBefore != AV_NOPTS_VALUE && ts < m_leadingBefore) {
        // A leading picture of an open GOP: its references lie before the seek point.
        return Outcome::NoPicture;
    }
    m_lastTs = ts;
    // A picture with a field repeated (pulldown) lasts half a frame more for each.
    m_lastDuration =
        std::llround(index.ticksPerFrame * (1.0 + std::max(0, frame->repeat_pict) / 2.0));
    const int64_t number = index.frameOf(ts);

    if (m_firstSinceSeek) {
        m_firstSinceSeek = false;
        const int64_t lag = m_seekKeyTime != AV_NOPTS_VALUE ? ts - m_seekKeyTime : 0;
        if (lag > m_keyLag && lag <= av_rescale_q(1, AVRational{1, 1}, index.timeBase)) {
            m_keyLag = lag;
        }
        if (number > target) {
            return Outcome::Overshot;
        }
        if (mayStandIn(number, target)) {
            m_picture.reset(av_frame_clone(frame));
            m_current = number;
            return Outcome::Found;
        }
    }
    return placePicture(frame, number, target);
}

// With exact seeking off, whether the picture of an earlier frame may be shown for target.
bool SeekingDecoder::mayStandIn(int64_t frame, int64_t target) const {
    return !m_exact && (target - frame) * 100 <= kNonExactPercent * m_index->length;
}

// Keeps a picture of frame number: the one shown at target so far, or the first one after it.
SeekingDecoder::Outcome SeekingDecoder::placePicture(AVFrame* frame, int64_t number,
                                                     int64_t target) {
    if (number <= target) {
        m_picture.reset(av_frame_clone(frame));
        m_current = number;
        return number == target ? Outcome::Found : Outcome::NoPicture;
    }
    m_next.reset(av_frame_clone(frame));
    m_nextFrame = number;
    return Outcome::Found;
}

// Decodes on until the picture for target is known. NoPicture: the file ended before any
// picture at or before target came out.
SeekingDecoder::Outcome SeekingDecoder::decodeForward(int64_t target) {
    AVCodecContext* codec = m_codec.get();
    AVPacket* pkt = m_packet.get();
    av::Frame frame(av_frame_alloc());
    if (!frame) {
        return Outcome::Failed;
    }

    if (m_next) {
        // The picture after the last one is decoded already.
        if (m_nextFrame > target) {
            return m_picture ? Outcome::Found : Outcome::Overshot;
        }
        m_picture = std::move(m_next);
        m_current = m_nextFrame;
        m_nextFrame = -1;
        if (m_current == target) {
            return Outcome::Found;
        }
    }

    int withoutPicture = 0;
    // Skipped pictures never come out, so a stream whose pictures are counted skips none, nor
    // one whose pictures take their times from the ones before.
    const bool mayskip =
        target > kSkipMarginFrames && !m_index->sequential && !m_input.picturesMayLackTimes();
    const int64_t skipBefore = mayskip ? m_index->timeOf(target - kSkipMarginFrames) : 0;
    // After the end of the file the decoder still holds the pictures it was waiting to reorder:
    // they come out one call after another until it has none left.
    while (m_reading != Reading::Exhausted) {
        if (m_deadline.passed() || ++withoutPicture > kMaxPacketsWithoutPicture) {
            m_reading = Reading::Broken;
            return Outcome::Failed;
        }
        int rc = 0;
        if (m_reading == Reading::Draining) {
            // Nothing more to send: only what the decoder holds.
        } else if (rc = m_input.readVideoPacket(pkt); rc == AVERROR_EOF) {
            m_reading = Reading::Draining;
            rc = avcodec_send_packet(codec, nullptr);
        } else if (rc < 0) {
            m_reading = Reading::Broken;
            return Outcome::Failed;
        } else {
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            if (m_reading == Reading::AtSeek && m_landedDts == AV_NOPTS_VALUE) {
                m_landedDts = pkt->dts;
            }
            if (m_reading == Reading::AtSeek && !key) {
                const bool knownWithoutKey = m_noKeyFrom != AV_NOPTS_VALUE &&
                                             pkt->dts != AV_NOPTS_VALUE && pkt->dts >= m_noKeyFrom;
                av_packet_unref(pkt);
                if (knownWithoutKey) {
                    // An earlier seek landed here and found its first keyframe past the target.
                    m_reading = Reading::Broken;
                    return Outcome::Overshot;
                }
                continue;
            }
            // Pictures well before the target only need decoding where others refer to them.
            const int64_t when = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (m_reading == Reading::AtSeek) {
                m_reading = Reading::Decoding;
                m_leadingBefore = pkt->pts;
                m_seekKeyTime = when;
                // The grid of keyframes is one of decoding times, where packets have them.
                if (const int64_t decoded = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : when;
                    decoded != AV_NOPTS_VALUE) {
                    m_farthestKey = std::max(m_farthestKey, decoded);
                }
            }
            const bool early = mayskip && when != AV_NOPTS_VALUE && when < skipBefore && !key;
            if (early && isDisposable(pkt)) {
                av_packet_unref(pkt);
                continue;
            }
            // With frame threads a skipped picture still waits for its thread's turn, so there
            // the decoder's own skipping would hold every other picture up.
            codec->skip_frame = early && !m_frameThreaded ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            rc = avcodec_send_packet(codec, pkt);
            av_packet_unref(pkt);
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                // A damaged packet: the decoder goes on with the next one.
                continue;
            }
        }
        for (;;) {
            rc = avcodec_receive_frame(codec, frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF || rc < 0) {
                // Once the end was sent, a decoder with nothing more to give has given all.
                if (m_reading == Reading::Draining) {
                    m_reading = Reading::Exhausted;
                }
                break;
            }
            withoutPicture = 0;
            const Outcome outcome = takePicture(frame.get(), target);
            av_frame_unref(frame.get());
            if (outcome != Outcome::NoPicture) {
                return outcome;
            }
        }
    }
    return m_picture ? Outcome::Found : Outcome::NoPicture;
}

bool SeekingDecoder::grab(int64_t target) {
    if (!m_input.isOpen() || !m_codec) {
        // A reopen failed (the file went away): nothing more to grab.
        return false;
    }
    const FrameIndex& index = *m_index;
    target = std::clamp<int64_t>(target, 0, index.length - 1);
    // The shortcuts rest on one rule: the pictures a decoder gives after a seek come out in the
    // order they are shown, one frame number each (takePicture numbers them so), so the picture
    // held and the next one decoded leave no picture between them.
    if (m_picture && m_current == target) {
        return true;
    }
    if (m_picture && m_current < target && m_next && m_nextFrame > target) {
        // No picture of its own between these two: the earlier one is still showing.
        return true;
    }
    if (m_picture && m_current < target && m_reading == Reading::Exhausted && !m_next) {
        // Decoded to the end: the last picture stays on.
        return true;
    }

    // A stream without timestamps is read from its start and its pictures counted: decode on
    // while the target lies ahead, else start again.
    if (index.sequential) {
        if (!(m_picture && decodesOn() && m_current < target)) {
            // Opened anew: a byte seek to the start leaves such demuxers' made-up times and
            // parser state out of step with a fresh read.
            resetDecoder();
            if (!m_input.reopen() || !restart()) {
                return false;
            }
            chooseDecoder(target > kLongRunFrames);
            // Read from the start: every packet is decoded, none waited for.
            m_reading = Reading::Decoding;
        }
        return decodeForward(target) == Outcome::Found;
    }

    // The run of pictures a seek would decode: from the keyframe at or before the target.
    const int64_t targetTs = index.timeOf(target);
    const int64_t seekTs = targetTs - m_keyLag;
    const std::optional<int64_t> keyTs = index.keyAtOrBefore(seekTs);
    const int64_t keyFrame = keyTs ? std::max<int64_t>(0, index.frameOf(*keyTs + m_keyLag)) : 0;
    const int64_t fromKey = target - keyFrame;
    const bool keyStandsIn = mayStandIn(keyFrame, target);
    const bool longRun = !keyStandsIn && fromKey > kLongRunFrames;

    // Decode on from the last picture when no keyframe lies between it and the target (a seek
    // would land no later than the decoder stands), or the target is a few frames ahead.
    if (m_picture && decodesOn() && m_current < target) {
        const int64_t from = index.timeOf(m_current);
        const bool keyBetween = index.keyBetween(from - m_keyLag, seekTs);
        // Without frame threads, decoding on only beats a seek that gets them when the run
        // ahead is well shorter than the run from the keyframe.
        const int64_t ahead = target - m_current;
        const bool threadsWorthASeek =
            longRun && !m_frameThreaded && m_frameThreadsPay && 2 * ahead > fromKey;
        if (ahead <= kForwardFrames || (!keyBetween && !threadsWorthASeek)) {
            const Outcome outcome = decodeForward(target);
            if (outcome == Outcome::Found) {
                return true;
            }
            if (outcome == Outcome::Failed && m_deadline.passed()) {
                return false;
            }
        }
    }

    // Seek to the target's time; when that lands after the target (or at the end of the file
    // with nothing to show), from further and further back, and last from the very start.
    // Where seeks land on any packet and keyframes are not listed but keep to a grid, the first
    // seek aims just before the keyframe the grid puts at or before the target.
    chooseDecoder(longRun);
    const int64_t second = index.secondInTicks();
    int64_t aim = seekTs;
    if (const std::optional<int64_t> key = index.gridKeyAtOrBefore(seekTs, m_farthestKey)) {
        // Seeks go by decoding times, as the grid does: a few frames' margin for a seek that
        // lands a little late.
        aim = std::min(seekTs, *key - index.timeOf(4) + index.timeOf(0));
    }
    int64_t back = 0;
    m_noKeyFrom = AV_NOPTS_VALUE;
    for (int attempt = 0; attempt < kSeekRetries + 2; ++attempt) {
        if (m_deadline.passed()) {
            return false;
        }
        bool sought = false;
        const int64_t at = aim - back;
        if (attempt < kSeekRetries) {
            sought = at > index.timeOf(0) && seekTo(at);
            back = back == 0 ? second : back * 2;
        } else {
            sought = seekToStart(attempt == kSeekRetries + 1);
        }
        if (!sought) {
            continue;
        }
        const Outcome outcome = decodeForward(target);
        qCDebug(lcDecoder) << "frame" << target << "seek" << attempt << "to" << at << "landed"
                           << m_landedDts << "outcome" << static_cast<int>(outcome);
        if (outcome == Outcome::Found) {
            return true;
        }
        if (outcome == Outcome::Overshot && m_landedDts != AV_NOPTS_VALUE &&
            (m_noKeyFrom == AV_NOPTS_VALUE || m_landedDts < m_noKeyFrom)) {
            // No keyframe from where this seek landed to the one past the target: a seek from
            // further back that gets here without one need read no further.
            m_noKeyFrom = m_landedDts;
        }
        if (outcome == Outcome::Failed && m_deadline.passed()) {
            return false;
        }
    }
    return false;
}

} // namespace fw
