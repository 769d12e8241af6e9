#include "timelinesampler.h"

#include "videoinput.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace fw {

namespace {

Q_LOGGING_CATEGORY(lcSampler, "framewick.video.sampler", QtWarningMsg)

// Packets read at the start of a Matroska file, whose cues list the keyframes.
constexpr int kCuedStartPackets = 32;
// The start is read up to its second keyframe, for the spacing of keyframes, within this many.
constexpr int kStartPackets = 300;
// The end is read from the keyframe a second before it (as the container counts it), or from
// this many bytes before it where the clock may break, to the last packet, within this many
// packets.
constexpr int kEndPackets = 4000;
constexpr int64_t kEndBytes = 256 * 1024;
// A packet this small holds no picture: an MPEG sequence's end code.
constexpr int kEndCodeBytes = 16;
// Spots over a file's bytes whose timestamps are compared for breaks in its clock.
constexpr int kBreakSpots = 8;
// A leap forward of the clock longer than this between packets in a row is a break, as the
// ffmpeg tool takes it (its dts_delta_threshold): a shorter one (a signal lost for a while)
// stays a gap. A step back longer than reordering explains always is.
constexpr int kLeapSeconds = 10;
// The time a byte may hold at most, from the bytes the start takes: this many times the start's.
constexpr double kRateSlack = 4.0;

PacketStamp stampOf(const AVPacket* packet) {
    return {packet->pts,
            packet->dts,
            (packet->flags & AV_PKT_FLAG_KEY) != 0,
            std::max<int64_t>(0, packet->duration),
            packet->pos,
            packet->size};
}

bool holdsPicture(const AVPacket* packet) {
    return packet->size > 0 && (packet->flags & AV_PKT_FLAG_DISCARD) == 0;
}

// Reads packets into window until it holds packets more, the file ends, or it has keysWanted
// keyframes. False on a read error.
bool readInto(VideoInput& input, PacketWindow& window, int packets, int keysWanted = 0) {
    av::Packet packet(av_packet_alloc());
    if (!packet) {
        return false;
    }
    AVPacket* pkt = packet.get();
    int keys = static_cast<int>(std::count_if(window.packets.begin(), window.packets.end(),
                                              [](const PacketStamp& p) { return p.key; }));
    while (packets > 0 && (keysWanted == 0 || keys < keysWanted)) {
        const int rc = input.readVideoPacket(pkt);
        if (rc == AVERROR_EOF) {
            window.reachedEnd = true;
            return true;
        }
        if (rc < 0) {
            return false;
        }
        if (holdsPicture(pkt)) {
            window.packets.push_back(stampOf(pkt));
            keys += window.packets.back().key ? 1 : 0;
            --packets;
        }
        av_packet_unref(pkt);
    }
    return true;
}

// The fixed interval an encoder may have put keyframes at, in decoding times, and a keyframe on
// it: the start's first two keyframes' distance from the first, where every keyframe seen lies
// on that grid; else, as an encoder's first group may be longer than the rest (FFmpeg's MPEG-2),
// the grid from the second keyframe that puts the end's keyframes on it, its spacing near the
// first. {0, 0} where neither fits. A guess: a keyframe off the grid only costs a seek more.
std::pair<int64_t, int64_t> keyGrid(const PacketWindow& start, const PacketWindow& end) {
    const std::vector<int64_t> first = start.keys(true);
    if (first.size() < 2 || first[1] <= first[0]) {
        return {0, 0};
    }
    const auto fits = [&](int64_t grid, int64_t origin) {
        for (const PacketWindow* window : {&start, &end}) {
            for (const int64_t key : window->keys(true)) {
                if (key >= origin && (key - origin) % grid != 0) {
                    return false;
                }
            }
        }
        return true;
    };
    const int64_t grid = first[1] - first[0];
    if (fits(grid, first[0])) {
        return {grid, first[0]};
    }
    const std::vector<int64_t> last = end.keys(true);
    if (last.empty() || last.back() <= first[1]) {
        return {0, 0};
    }
    const int64_t span = last.back() - first[1];
    const int64_t steps = std::llround(static_cast<double>(span) / static_cast<double>(grid));
    if (steps < 1 || span % steps != 0 || std::llabs(span / steps - grid) * 20 > grid ||
        !fits(span / steps, first[1])) {
        return {0, 0};
    }
    return {span / steps, first[1]};
}

// The most time a byte of the file holds, from the start's packets: generously more than they
// show, as a still scene takes fewer bytes than a busy one.
double ticksPerByte(const PacketWindow& start, const StreamFacts& stream) {
    int64_t firstPos = -1;
    int64_t firstTs = 0;
    int64_t lastPos = -1;
    int64_t lastTs = 0;
    for (const PacketStamp& p : start.packets) {
        const int64_t ts = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
        if (p.pos < 0 || ts == AV_NOPTS_VALUE) {
            continue;
        }
        if (firstPos < 0) {
            firstPos = p.pos;
            firstTs = ts;
        }
        lastPos = p.pos;
        lastTs = ts;
    }
    const double second = 1.0 / av_q2d(stream.timeBase);
    // Below 64 kbit/s no video is kept.
    double most = second / 8000.0;
    if (lastPos - firstPos > 4096 && lastTs > firstTs) {
        most = std::min(most, kRateSlack * static_cast<double>(lastTs - firstTs) /
                                  static_cast<double>(lastPos - firstPos));
    }
    return most;
}

} // namespace

StreamStart readStreamStart(VideoInput& input, const FirstPictureDecoder& decode) {
    StreamStart start;
    av::Packet packet(av_packet_alloc());
    if (!packet) {
        return start;
    }
    AVPacket* pkt = packet.get();
    PacketWindow& window = start.window;
    for (int read = 0; !start.first && read < kMaxPacketsWithoutPicture; ++read) {
        if (input.readVideoPacket(pkt) < 0) {
            decode(nullptr, start.first);
            window.reachedEnd = true;
            break;
        }
        // From the first keyframe on: what comes before it is never shown.
        if (holdsPicture(pkt) && (!window.packets.empty() || (pkt->flags & AV_PKT_FLAG_KEY) != 0)) {
            window.packets.push_back(stampOf(pkt));
        }
        decode(pkt, start.first);
        av_packet_unref(pkt);
    }
    return start;
}

bool readStartKeys(VideoInput& input, PacketWindow& start) {
    return start.reachedEnd ||
           readInto(input, start, kStartPackets - static_cast<int>(std::ssize(start.packets)), 2);
}

std::optional<FrameIndex> measureTimeline(VideoInput& input, const StreamFacts& stream,
                                          int64_t firstPictureTs, PacketWindow& start) {
    if (stream.timeless || !stream.rateKnown()) {
        return std::nullopt;
    }
    const bool read =
        input.listsSeekPoints()
            ? readInto(input, start,
                       kCuedStartPackets - static_cast<int>(std::ssize(start.packets)))
            : readStartKeys(input, start);
    if (!read) {
        qCDebug(lcSampler) << "cannot read the start";
        return std::nullopt;
    }
    const double ticksPerFrame = stream.ticksPerFrame();
    std::vector<ClockPart> parts;
    PacketWindow end;
    if (start.reachedEnd) {
        end = start;
    } else {
        const int64_t second = av_rescale_q(1, AVRational{1, 1}, stream.timeBase);
        if (input.clockMayBreak()) {
            const auto frame = std::max<int64_t>(1, std::llround(ticksPerFrame));
            const StampReader reader = [&](int64_t from, int64_t until, int most) {
                std::vector<StampedPacket> found = input.readStamped(from, until, most);
                for (StampedPacket& p : found) {
                    // A picture lasts a frame at least: FFmpeg gives some a field's duration.
                    p.duration = std::max(p.duration, frame);
                }
                return found;
            };
            const ClockLimits limits{kLeapSeconds * second, second, ticksPerByte(start, stream)};
            parts = joinParts(findClockBreaks(reader, input.fileSize(), limits, kBreakSpots),
                              firstPictureTs);
            input.setClockParts(parts);
            for (const ClockPart& part : parts) {
                qCDebug(lcSampler) << input.element() << "part at byte" << part.pos << "starts at"
                                   << part.start << "offset" << part.offset;
            }
        }
        // Where the clock may break, the end is found by bytes: a duration is then only what
        // the last clock says.
        const bool there =
            input.clockMayBreak()
                ? input.seekToByte(std::max<int64_t>(0, input.fileSize() - kEndBytes))
                : input.seek(stream.anyDuration
                                 ? firstPictureTs +
                                       std::max<int64_t>(0, *stream.anyDuration - second)
                                 : INT64_MAX / 4);
        if (!there || !readInto(input, end, kEndPackets) || !end.reachedEnd) {
            qCDebug(lcSampler) << "cannot read the end";
            return std::nullopt;
        }
    }
    std::vector<int64_t> cueKeys;
    if (input.listsSeekPoints()) {
        AVStream* s = input.stream();
        const int entries = avformat_index_get_entries_count(s);
        for (int i = 0; i < entries; ++i) {
            if (const AVIndexEntry* entry = avformat_index_get_entry(s, i)) {
                cueKeys.push_back(entry->timestamp);
            }
        }
    }
    return timelineFromWindows(stream, firstPictureTs, start, end, std::move(cueKeys),
                               std::move(parts));
}

std::vector<int64_t> PacketWindow::keys(bool decodingTimes) const {
    std::vector<int64_t> times;
    for (const PacketStamp& p : packets) {
        const int64_t first = decodingTimes ? p.dts : p.pts;
        const int64_t second = decodingTimes ? p.pts : p.dts;
        if (p.key && (first != AV_NOPTS_VALUE || second != AV_NOPTS_VALUE)) {
            times.push_back(first != AV_NOPTS_VALUE ? first : second);
        }
    }
    return times;
}

std::optional<FrameIndex> timelineFromWindows(const StreamFacts& stream, int64_t firstPictureTs,
                                              const PacketWindow& start, const PacketWindow& end,
                                              std::vector<int64_t> cueKeys,
                                              std::vector<ClockPart> parts) {
    if (!end.reachedEnd || !stream.rateKnown()) {
        return std::nullopt;
    }
    const double ticksPerFrame = stream.ticksPerFrame();
    const auto frame = std::max<int64_t>(1, std::llround(ticksPerFrame));
    // The end of the last picture: the latest a picture of the end ends, by presentation times
    // where packets have them, else by decoding times.
    int64_t last = INT64_MIN;
    for (const bool byPts : {true, false}) {
        for (const PacketStamp& p : end.packets) {
            const int64_t ts = byPts ? p.pts : p.dts;
            if (ts != AV_NOPTS_VALUE) {
                // A frame at least: FFmpeg gives some pictures a field's duration.
                last = std::max(last, ts + std::max(p.duration, frame));
            }
        }
        if (last != INT64_MIN) {
            break;
        }
    }
    if (last == INT64_MIN) {
        qCDebug(lcSampler) << "no picture at the end";
        return std::nullopt;
    }
    FrameIndex index;
    index.timeBase = stream.timeBase;
    index.ticksPerFrame = ticksPerFrame;
    index.t0 = firstPictureTs;
    // (What a read from the middle of a packet gives first has none, and so has a sequence's
    // end code, too small for a picture.)
    const auto timed = std::find_if(end.packets.begin(), end.packets.end(),
                                    [](const PacketStamp& p) { return p.pts != AV_NOPTS_VALUE; });
    index.endGuessed = std::any_of(timed, end.packets.end(), [](const PacketStamp& p) {
        return p.pts == AV_NOPTS_VALUE && p.size > kEndCodeBytes;
    });
    index.length = std::llround(static_cast<double>(last - firstPictureTs) / ticksPerFrame);
    if (index.length <= 0) {
        return std::nullopt;
    }
    // The keyframes: the container's seek points where it lists them, else those read, at most
    // as far apart as the start's (or as the pictures read past its last one).
    int64_t keySpacing = 0;
    std::vector<int64_t> keys;
    for (const PacketWindow* window : {&start, &end}) {
        const std::vector<int64_t> windowKeys = window->keys();
        for (size_t i = 1; i < windowKeys.size(); ++i) {
            keySpacing = std::max(keySpacing, windowKeys[i] - windowKeys[i - 1]);
        }
        if (!windowKeys.empty()) {
            int64_t latest = INT64_MIN;
            for (const PacketStamp& p : window->packets) {
                latest = std::max(latest, p.pts != AV_NOPTS_VALUE ? p.pts : p.dts);
            }
            keySpacing = std::max(keySpacing, latest - windowKeys.back());
        }
        keys.insert(keys.end(), windowKeys.begin(), windowKeys.end());
    }
    index.keysComplete = cueKeys.size() > 1;
    index.keyTimes = index.keysComplete ? std::move(cueKeys) : std::move(keys);
    std::sort(index.keyTimes.begin(), index.keyTimes.end());
    index.keyTimes.erase(std::unique(index.keyTimes.begin(), index.keyTimes.end()),
                         index.keyTimes.end());
    index.keySpacing = std::max<int64_t>(1, keySpacing);
    if (!index.keysComplete && parts.size() < 2) {
        std::tie(index.keyGrid, index.keyGridOrigin) = keyGrid(start, end);
    }
    index.parts = std::move(parts);
    return index;
}

} // namespace fw
