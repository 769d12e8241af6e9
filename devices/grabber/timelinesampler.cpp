#include "timelinesampler.h"

#include "videoinput.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

Q_LOGGING_CATEGORY(lcSampler, "framewick.video.sampler", QtWarningMsg)

// Spots sampled between the start and the end, and packets read at each: enough for a picture
// dropped every few to show, little enough to read a few seconds a spot.
constexpr int kSpots = 8;
constexpr int kSpotPackets = 32;
// The start is read up to its second keyframe, for the spacing of keyframes, within this many.
constexpr int kStartPackets = 300;
// The end is read from the keyframe a second before it (as the container counts it) to the
// last packet, within this many packets.
constexpr int kEndPackets = 4000;
// At most this many packets between a picture and an earlier-shown one decoded after it.
constexpr int kReorderDepth = 16;
// How far from the frame rate's clock a timestamp may lie: containers round to their time base
// (Matroska to the millisecond).
constexpr double kClockSlack = 0.25;

PacketStamp stampOf(const AVPacket* packet) {
    return {packet->pts, packet->dts, (packet->flags & AV_PKT_FLAG_KEY) != 0};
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

// The most packets between a picture and a later-shown one decoded before it, in any window.
std::ptrdiff_t reorderDistance(const std::vector<std::vector<int64_t>>& windows) {
    std::ptrdiff_t most = 0;
    for (const std::vector<int64_t>& places : windows) {
        for (std::ptrdiff_t i = 0; i < std::ssize(places); ++i) {
            for (std::ptrdiff_t j = i + 1; j < std::min(std::ssize(places), i + 64); ++j) {
                if (places[static_cast<size_t>(j)] < places[static_cast<size_t>(i)]) {
                    most = std::max(most, j - i);
                }
            }
        }
    }
    return most;
}

// The fixed interval an encoder may have put keyframes at, in decoding times: the start's first
// two keyframes' distance, where every keyframe seen anywhere lies on that grid; 0 otherwise. A
// guess: a keyframe off the grid only costs a seek more.
int64_t keyGrid(const std::vector<PacketWindow>& windows) {
    const std::vector<int64_t> start = windows.front().keys(true);
    if (start.size() < 2 || start[1] <= start[0]) {
        return 0;
    }
    const int64_t grid = start[1] - start[0];
    for (const PacketWindow& window : windows) {
        for (const int64_t key : window.keys(true)) {
            if (key < start[0] || (key - start[0]) % grid != 0) {
                return 0;
            }
        }
    }
    return grid;
}

void setKeyGrid(FrameIndex& index, const std::vector<PacketWindow>& windows) {
    index.keyGrid = keyGrid(windows);
    if (index.keyGrid > 0) {
        index.keyGridOrigin = windows.front().keys(true).front();
    }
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

std::optional<FrameIndex> estimateFrameIndex(const StreamFacts& stream, int64_t firstPictureTs,
                                             const PacketWindow& start) {
    if (stream.timeless || !stream.rateKnown() || !stream.anyDuration || *stream.anyDuration <= 0) {
        return std::nullopt;
    }
    FrameIndex index;
    index.timeBase = stream.timeBase;
    index.ticksPerFrame = stream.ticksPerFrame();
    index.t0 = firstPictureTs;
    index.length = std::llround(static_cast<double>(*stream.anyDuration) / index.ticksPerFrame);
    if (index.length <= 0) {
        return std::nullopt;
    }
    // Keyframes are known from the start at most: a seek is taken to land past the last picture
    // unless they keep to a grid.
    index.keysComplete = false;
    index.keySpacing = 0;
    index.keyTimes = start.keys();
    std::sort(index.keyTimes.begin(), index.keyTimes.end());
    setKeyGrid(index, {start});
    return index;
}

std::optional<FrameIndex> sampleFrameIndex(VideoInput& input, const StreamFacts& stream,
                                           int64_t firstPictureTs, const PacketWindow& start) {
    if (stream.timeless || !stream.anyDuration || *stream.anyDuration <= 0 || !stream.rateKnown() ||
        !input.timesHoldAfterSeeks()) {
        return std::nullopt;
    }
    const int64_t duration = *stream.anyDuration;
    std::vector<PacketWindow> windows{start};
    // The start's keyframes tell the grid seeks aim at where the container lists none.
    const bool read = input.listsSeekPoints()
                          ? readInto(input, windows[0],
                                     kSpotPackets - static_cast<int>(std::ssize(start.packets)))
                          : readStartKeys(input, windows[0]);
    if (!read) {
        qCDebug(lcSampler) << "cannot read the start";
        return std::nullopt;
    }
    if (!windows[0].reachedEnd) {
        for (int k = 1; k <= kSpots; ++k) {
            const int64_t at = firstPictureTs + duration * k / (kSpots + 1);
            PacketWindow window;
            if (!input.seek(at) || !readInto(input, window, kSpotPackets)) {
                qCDebug(lcSampler) << "cannot read at" << at;
                return std::nullopt;
            }
            windows.push_back(std::move(window));
        }
        const int64_t back = av_rescale_q(1, AVRational{1, 1}, stream.timeBase);
        PacketWindow end;
        if (!input.seek(firstPictureTs + std::max<int64_t>(0, duration - back)) ||
            !readInto(input, end, kEndPackets) || !end.reachedEnd) {
            qCDebug(lcSampler) << "cannot read the end";
            return std::nullopt;
        }
        windows.push_back(std::move(end));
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
    auto index = regularFrameIndex(stream, firstPictureTs, windows, std::move(cueKeys));
    qCDebug(lcSampler) << input.element() << (index ? "measured by samples" : "needs a scan");
    return index;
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

std::optional<FrameIndex> regularFrameIndex(const StreamFacts& stream, int64_t firstPictureTs,
                                            const std::vector<PacketWindow>& windows,
                                            std::vector<int64_t> cueKeys) {
    if (windows.empty() || windows.front().packets.empty() || !windows.back().reachedEnd ||
        !stream.rateKnown()) {
        return std::nullopt;
    }
    const double ticksPerFrame = stream.ticksPerFrame();
    // Presentation times where every packet has one; else decoding times, which follow the
    // packets' order, counted from the first packet's.
    const auto all = [&](int64_t PacketStamp::*field) {
        return std::all_of(windows.begin(), windows.end(), [&](const PacketWindow& w) {
            return std::all_of(w.packets.begin(), w.packets.end(),
                               [&](const PacketStamp& p) { return p.*field != AV_NOPTS_VALUE; });
        });
    };
    const bool byPts = all(&PacketStamp::pts);
    if (!byPts && !all(&PacketStamp::dts)) {
        qCDebug(lcSampler) << "packets without timestamps";
        return std::nullopt;
    }
    const int64_t PacketStamp::*clock = byPts ? &PacketStamp::pts : &PacketStamp::dts;
    const int64_t origin = byPts ? firstPictureTs : windows.front().packets.front().dts;

    // Every timestamp as a frame of the clock.
    std::vector<std::vector<int64_t>> placed;
    for (const PacketWindow& window : windows) {
        std::vector<int64_t>& places = placed.emplace_back();
        for (const PacketStamp& packet : window.packets) {
            const int64_t ts = packet.*clock;
            const double at = static_cast<double>(ts - origin) / ticksPerFrame;
            const double place = std::round(at);
            if (std::abs(at - place) > kClockSlack) {
                qCDebug(lcSampler) << "off the frame rate's clock at" << ts;
                return std::nullopt;
            }
            places.push_back(static_cast<int64_t>(place));
        }
    }
    // A window read from the middle of the file misses the pictures shown among its first ones
    // but decoded before it, and those shown among its last ones but decoded after it. Pictures
    // further apart in decoding order than any reordering seen are shown in that order: between
    // the earliest shown after its first few packets and the latest shown before its last few,
    // every frame must be there, once. Decoding times are in order.
    const std::ptrdiff_t apart =
        byPts ? std::min<std::ptrdiff_t>(reorderDistance(placed) + 2, kReorderDepth) : 0;
    int64_t lastPlace = -1;
    int64_t keySpacing = 0;
    std::vector<int64_t> keys;
    for (size_t w = 0; w < windows.size(); ++w) {
        const PacketWindow& window = windows[w];
        const std::vector<int64_t>& places = placed[w];
        const std::ptrdiff_t n = std::ssize(places);
        if (n == 0) {
            continue;
        }
        const int64_t from =
            apart < n ? *std::min_element(places.begin() + apart, places.end()) : INT64_MAX;
        const int64_t to = window.reachedEnd ? INT64_MAX
                           : apart < n ? *std::max_element(places.begin(), places.end() - apart)
                                       : INT64_MIN;
        std::vector<int64_t> shown;
        for (const int64_t place : places) {
            // Before frame 0: leading pictures of an open GOP at the start, never shown.
            if (place >= 0 && place >= from && place <= to) {
                shown.push_back(place);
            }
        }
        std::sort(shown.begin(), shown.end());
        for (size_t i = 1; i < shown.size(); ++i) {
            if (shown[i] != shown[i - 1] + 1) {
                // A picture dropped, or two on one tick of the clock.
                qCDebug(lcSampler) << "frames" << shown[i - 1] << "and" << shown[i] << "adjoin";
                return std::nullopt;
            }
        }
        if (window.reachedEnd) {
            lastPlace = std::max(lastPlace, *std::max_element(places.begin(), places.end()));
        }
        const std::vector<int64_t> windowKeys = window.keys();
        for (size_t i = 1; i < windowKeys.size(); ++i) {
            keySpacing = std::max(keySpacing, windowKeys[i] - windowKeys[i - 1]);
        }
        if (!windowKeys.empty()) {
            // The next keyframe lies at least past the last picture read.
            const int64_t last =
                origin + static_cast<int64_t>(std::llround(
                             static_cast<double>(*std::max_element(places.begin(), places.end())) *
                             ticksPerFrame));
            keySpacing = std::max(keySpacing, last - windowKeys.back());
        }
        keys.insert(keys.end(), windowKeys.begin(), windowKeys.end());
    }
    if (lastPlace < 0) {
        qCDebug(lcSampler) << "no picture at the end";
        return std::nullopt;
    }
    FrameIndex index;
    index.timeBase = stream.timeBase;
    index.ticksPerFrame = ticksPerFrame;
    index.t0 = firstPictureTs;
    index.length = lastPlace + 1;
    index.keysComplete = cueKeys.size() > 1;
    index.keyTimes = index.keysComplete ? std::move(cueKeys) : std::move(keys);
    std::sort(index.keyTimes.begin(), index.keyTimes.end());
    index.keyTimes.erase(std::unique(index.keyTimes.begin(), index.keyTimes.end()),
                         index.keyTimes.end());
    index.keySpacing = std::max<int64_t>(1, keySpacing);
    if (!index.keysComplete) {
        setKeyGrid(index, windows);
    }
    return index;
}

} // namespace fw
