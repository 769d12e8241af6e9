#include "indexreader.h"

#include "videoinput.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

Q_LOGGING_CATEGORY(lcIndex, "framewick.video.index", QtWarningMsg)

} // namespace

StreamFacts streamFacts(const VideoInput& input) {
    const AVStream* stream = input.stream();
    StreamFacts facts;
    facts.timeBase = stream->time_base;
    facts.frameRate = input.frameRate();
    facts.declaredFrames = std::max<int64_t>(0, stream->nb_frames);
    if (input.indexKind() == IndexKind::AviIndex && facts.rateKnown()) {
        // An AVI counts ticks of its time base, which a muxer may make finer than the frame
        // rate (FFmpeg halves it for B-frames).
        facts.declaredFrames =
            std::llround(static_cast<double>(facts.declaredFrames) / facts.ticksPerFrame());
        facts.emptyFramesCounted = true;
    } else if (const int entries = avformat_index_get_entries_count(stream);
               input.indexKind() == IndexKind::SampleTable && facts.rateKnown() && entries >= 2 &&
               entries == stream->nb_frames) {
        // An MP4 counts pictures; its frames are ticks of the clock from the first picture to
        // the end of the last, which lasts as long as the one before it (by decoding times:
        // with B-frames at a varying rate, a little short).
        AVStream* indexed = input.stream();
        const AVIndexEntry* first = avformat_index_get_entry(indexed, 0);
        const AVIndexEntry* before = avformat_index_get_entry(indexed, entries - 2);
        const AVIndexEntry* last = avformat_index_get_entry(indexed, entries - 1);
        if (first != nullptr && before != nullptr && last != nullptr) {
            const int64_t end = 2 * last->timestamp - before->timestamp;
            facts.declaredFrames =
                std::llround(static_cast<double>(end - first->timestamp) / facts.ticksPerFrame());
        }
    }
    if (stream->duration != AV_NOPTS_VALUE) {
        facts.duration = stream->duration;
        facts.anyDuration = stream->duration;
    } else if (const int64_t whole = input.format()->duration; whole > 0) {
        facts.anyDuration = av_rescale_q(whole, AV_TIME_BASE_Q, stream->time_base);
    }
    facts.timeless = input.timeless();
    return facts;
}

std::optional<MeasuredStream> readContainerIndex(VideoInput& input,
                                                 const FirstPictureDecoder& decode) {
    AVStream* stream = input.stream();
    const IndexKind kind = input.indexKind();
    const int entries = avformat_index_get_entries_count(stream);
    // A fragmented MP4 counts no samples in its header; FFmpeg reads every fragment's header at
    // open (skipping the samples), which lists them all the same.
    const bool fragmented = kind == IndexKind::SampleTable && stream->nb_frames == 0;
    if (kind == IndexKind::None || entries <= 0 || (stream->nb_frames <= 0 && !fragmented)) {
        return std::nullopt;
    }
    // A file cut short (an interrupted copy or recording) keeps an index of what is gone.
    const int64_t fileSize = input.fileSize();
    MeasuredStream measured;
    PacketFacts& facts = measured.facts;
    std::vector<int64_t> stored; // times of the entries that hold data, discarded ones too
    std::vector<int64_t> dts;    // times of the pictures
    int64_t last = INT64_MIN;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry == nullptr || entry->timestamp == AV_NOPTS_VALUE || entry->timestamp <= last ||
            entry->pos < 0 || fileSize < 0 || entry->pos + entry->size > fileSize) {
            return std::nullopt;
        }
        last = entry->timestamp;
        if (entry->size <= 0) {
            continue;
        }
        stored.push_back(entry->timestamp);
        if ((entry->flags & AVINDEX_DISCARD_FRAME) != 0) {
            continue;
        }
        dts.push_back(entry->timestamp);
        if ((entry->flags & AVINDEX_KEYFRAME) != 0) {
            facts.keyTimes.push_back(entry->timestamp);
        }
    }
    // A sample table counts its samples (fragments cut short were refused above, entry by
    // entry); an AVI header counts ticks of its time base, empty frames included, and an index
    // that stops short of the last frame's was cut off.
    const StreamFacts said = streamFacts(input);
    const int64_t ticksPerFrame =
        said.rateKnown() ? std::max<int64_t>(1, std::llround(said.ticksPerFrame())) : 1;
    const bool whole = kind == IndexKind::SampleTable
                           ? fragmented || entries == stream->nb_frames
                           : last < stream->nb_frames && last + ticksPerFrame >= stream->nb_frames;
    if (!whole || dts.empty()) {
        return std::nullopt;
    }

    // The first picture, decoded from the start, and the stamps of the packets it took.
    struct Stamp {
        int64_t pts;
        int64_t dts;
    };
    std::vector<Stamp> read;
    av::Packet packet(av_packet_alloc());
    if (!packet) {
        return std::nullopt;
    }
    AVPacket* pkt = packet.get();
    while (!measured.first && std::ssize(read) < kMaxPacketsWithoutPicture) {
        if (input.readVideoPacket(pkt) < 0) {
            decode(nullptr, measured.first);
            break;
        }
        if (pkt->size > 0) {
            read.push_back({pkt->pts, pkt->dts});
        }
        decode(pkt, measured.first);
    }
    av_packet_unref(pkt);

    // The index's times must be the packets' own decoding times, and presentation times must
    // follow from them: equal where nothing is reordered, one constant step later where the
    // pictures come at a constant rate.
    bool trusted = measured.first && !read.empty() && read.size() <= stored.size();
    for (size_t i = 0; trusted && i < read.size(); ++i) {
        trusted = read[i].dts == stored[i];
    }
    const bool inOrder =
        stream->codecpar->video_delay == 0 &&
        std::all_of(read.begin(), read.end(), [](const Stamp& s) { return s.pts == s.dts; });
    int64_t shift = 0;
    if (trusted && !inOrder) {
        if (kind == IndexKind::AviIndex) {
            // AVI stores no presentation times; frames follow the clock.
            facts.allHavePts = false;
        } else {
            const int64_t step = dts.size() > 1 ? dts[1] - dts[0] : 1;
            for (size_t i = 1; trusted && i < dts.size(); ++i) {
                trusted = dts[i] - dts[i - 1] == step;
            }
            const int64_t firstTs = measured.first->best_effort_timestamp;
            shift = firstTs - dts.front();
            trusted = trusted && step > 0 && firstTs != AV_NOPTS_VALUE && shift % step == 0;
            for (const Stamp& s : read) {
                trusted = trusted &&
                          (s.pts == AV_NOPTS_VALUE || (s.pts - shift - dts.front()) % step == 0);
            }
        }
    }
    qCDebug(lcIndex) << input.element() << (trusted ? "measured by its index" : "needs a scan");
    if (!trusted) {
        return std::nullopt;
    }
    facts.count = static_cast<int64_t>(dts.size());
    facts.complete = true;
    if (facts.allHavePts) {
        facts.pts = std::move(dts);
        for (int64_t& t : facts.pts) {
            t += shift;
        }
    }
    for (int64_t& t : facts.keyTimes) {
        t += shift;
    }
    return measured;
}

MeasuredStream scanPackets(VideoInput& input, const FirstPictureDecoder& decode) {
    MeasuredStream measured;
    PacketFacts& facts = measured.facts;
    av::Packet packet(av_packet_alloc());
    if (!packet) {
        return measured;
    }
    AVPacket* pkt = packet.get();
    int triesLeft = kMaxPacketsWithoutPicture;
    for (;;) {
        const int rc = input.readVideoPacket(pkt);
        if (rc == AVERROR_EOF) {
            facts.complete = true;
            if (!measured.first && triesLeft > 0) {
                decode(nullptr, measured.first);
            }
            break;
        }
        if (rc < 0) {
            // A read error half-way or the deadline: what was read so far stays a guess.
            qCDebug(lcIndex) << "packet scan stopped:" << av::errorText(rc);
            break;
        }
        if (!measured.first && triesLeft > 0) {
            --triesLeft;
            decode(pkt, measured.first);
        }
        if (pkt->size <= 0 || (pkt->flags & AV_PKT_FLAG_DISCARD) != 0) {
            continue;
        }
        ++facts.count;
        if (pkt->pts == AV_NOPTS_VALUE) {
            facts.allHavePts = false;
        } else {
            facts.pts.push_back(pkt->pts);
        }
        if ((pkt->flags & AV_PKT_FLAG_KEY) != 0) {
            facts.keyTimes.push_back(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts);
        }
    }
    av_packet_unref(pkt);
    return measured;
}

} // namespace fw
