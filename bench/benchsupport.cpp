/*
 * Builds the shared pieces of the benchmarks: ffmpeg arguments and lavfi graphs for test videos,
 * their generation into a folder, an optional build of the mtn peer, printed verdicts for targets,
 * and per-file facts and an in-process decoding floor. probe() runs ffprobe to get size, frame
 * rate, keyframe indices and the picture count. decodeFloor() takes those facts as its map from
 * picture numbers to stream timestamps and keyframes. Call probe() on a file before decodeFloor()
 * on it. generate() writes only the files that are not there yet, so a kept folder costs no
 * re-encoding.
 */
#include "benchsupport.h"

#include "programs.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace fwbench {

QStringList x264(int gop) {
    return {"-c:v",     "libx264", "-preset", "veryfast", "-g", QString::number(gop),
            "-pix_fmt", "yuv420p"};
}

QString testPictures(const Source& source) {
    return QStringLiteral("testsrc2=s=%1:r=25:d=%2")
        .arg(QLatin1String(source.size))
        .arg(source.seconds);
}

QStringList generate(const QString& dir, const std::vector<Source>& sources,
                     const SourcePictures& pictures) {
    QStringList files;
    for (const Source& s : sources) {
        const QString path = dir + u'/' + QString::fromLatin1(s.name);
        // A file already at the path is reused as it is, without checking how it was made, and its
        // path is returned like a freshly made one.
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "generating %s\n", s.name);
            const fwtest::ProgramRun run = fwtest::runFfmpeg(
                QStringList{"-f", "lavfi", "-i", pictures(s)} + s.codec + QStringList{path});
            if (!run.ok()) {
                std::fprintf(stderr, "  failed: %s\n", run.err.left(300).constData());
                // A failed source is left out of the returned list, so callers only iterate paths
                // that ffmpeg reported as made; the first 300 bytes of its error output are
                // printed.
                continue;
            }
        }
        files << path;
    }
    return files;
}

QString buildMtn(const QString& dir) {
    const QString source = QStringLiteral(FW_PEERS_DIR "/mtn/mtn.c");
    // Both the mtn source and the libgd header must exist before the compiler is started; an empty
    // string tells callers to drop the mtn column.
    if (!QFileInfo::exists(source) || !QFileInfo::exists(QStringLiteral("/usr/include/gd.h"))) {
        std::printf("(mtn not built: needs %s and libgd-dev; see bench/install_peers.sh)\n",
                    qPrintable(source));
        return {};
    }
    const QString binary = dir + QStringLiteral("/mtn");
    const fwtest::ProgramRun run = fwtest::runProgram(
        QStringLiteral("cc"),
        {"-O3", "-DMTN_WITH_WEBP", "-I" FW_PEERS_DIR "/mtn", "-o", binary, source, "-lavcodec",
         "-lavformat", "-lswscale", "-lavutil", "-lavfilter", "-lgd", "-lm"});
    if (!run.ok()) {
        std::printf("(mtn did not build: %s)\n", run.err.left(300).constData());
        return {};
    }
    return binary;
}

void Target::print() const {
    if (rows == 0) {
        std::printf("%-62s no rows\n", what);
    } else if (missed.isEmpty()) {
        std::printf("%-62s met on all %d rows\n", what, rows);
    } else {
        // The size is cast to long long to match %lld; e.g. two misses of ten rows print "NOT MET
        // on 2 of 10 rows: a (0.90), b (1.20)".
        std::printf("%-62s NOT MET on %lld of %d rows: %s\n", what,
                    static_cast<long long>(missed.size()), rows,
                    qPrintable(missed.join(QStringLiteral(", "))));
    }
}

Facts probe(const QString& file) {
    Facts facts;
    const QStringList stream =
        fwtest::probeVideoStream(file, QStringLiteral("width,height,r_frame_rate"));
    facts.width = stream.value(0).toInt();
    facts.height = stream.value(1).toInt();
    // Clamped to at least 1 because decodeFloor divides by fps, so an unparsable or zero rate
    // cannot make ticksPerFrame infinite.
    facts.fps = std::max(1.0, fwtest::rateValue(stream.value(2)));
    // Key flags in presentation order of the pictures.
    const QStringList frames =
        QString::fromUtf8(
            fwtest::runProgram(QStringLiteral("ffprobe"),
                               {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                "frame=key_frame", "-of", "csv=p=0", file})
                .out)
            .split(u'\n', Qt::SkipEmptyParts);
    // ffprobe prints one line per decoded picture, so the line index is the picture index and a
    // line starting with 1 marks a keyframe.
    for (int i = 0; i < frames.size(); ++i) {
        if (frames[i].trimmed().startsWith(u'1')) {
            facts.keyframes.push_back(i);
        }
    }
    facts.pictures = static_cast<int>(frames.size());
    return facts;
}

void decodeFloor(const QString& file, const Facts& facts, const std::vector<qint64>& targets,
                 bool exact) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(file).constData(), nullptr, nullptr) < 0) {
        return;
    }
    // The context is owned from here on, so every early return below closes the input.
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        opened, [](AVFormatContext* ctx) { avformat_close_input(&ctx); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        return;
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0) {
        return;
    }
    // Every stream but the chosen video stream is discarded so the demuxer spends no work on audio
    // or other streams; the stream_index check below still guards the decoder.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        format->streams[i]->discard =
            static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    AVStream* stream = format->streams[index];
    const std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(
        avcodec_alloc_context3(decoder), [](AVCodecContext* ctx) { avcodec_free_context(&ctx); });
    avcodec_parameters_to_context(codec.get(), stream->codecpar);
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return;
    }
    const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(
        av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    const std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                             [](AVFrame* f) { av_frame_free(&f); });
    // Stream ticks per picture: with a time base of 1/12800 at 25 fps it is 1 / (25 / 12800) =
    // 512.
    const double ticksPerFrame = 1.0 / (facts.fps * av_q2d(stream->time_base));
    // Set from the first decoded picture's timestamp; all picture numbers are counted from it, so
    // the first picture is always 0.
    int64_t t0 = AV_NOPTS_VALUE;
    qint64 position = -1; // the last picture decoded

    // Decodes on until a picture at or after need comes out; false at the end of the file.
    const auto decodeTo = [&](qint64 need) {
        // Pictures more than 16 frames before need are fair to drop: need 100 at 512 ticks per
        // frame from t0 0 gives 84 × 512 = 43008. Before t0 is known nothing is skipped.
        const int64_t skipBefore =
            t0 == AV_NOPTS_VALUE
                ? INT64_MIN
                : t0 + std::llround(static_cast<double>(need - 16) * ticksPerFrame);
        bool drained = false;
        while (!drained) {
            if (av_read_frame(format.get(), packet.get()) < 0) {
                drained = true;
                // At the end of input a null packet puts the decoder into draining, so the receive
                // loop below still yields its buffered pictures before the call returns false.
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                if (packet->stream_index == index) {
                    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
                    const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                    // Only non-key packets with a timestamp before skipBefore let the decoder drop
                    // non-reference pictures; keyframes and untimed packets always decode in full.
                    codec->skip_frame = !key && when != AV_NOPTS_VALUE && when < skipBefore
                                            ? AVDISCARD_NONREF
                                            : AVDISCARD_DEFAULT;
                    avcodec_send_packet(codec.get(), packet.get());
                }
                av_packet_unref(packet.get());
            }
            while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
                const int64_t ts = frame->best_effort_timestamp;
                // The picture itself is never used, only its timestamp, so it is released at once.
                av_frame_unref(frame.get());
                if (t0 == AV_NOPTS_VALUE) {
                    t0 = ts;
                }
                // E.g. ts − t0 = 51200 at 512 ticks per frame gives position 100.
                position = std::llround(static_cast<double>(ts - t0) / ticksPerFrame);
                if (position >= need) {
                    // Returns as soon as it reaches need; pictures still queued in the decoder
                    // stay there for the next call.
                    return true;
                }
            }
        }
        return false;
    };

    // Decodes the first picture only to fix t0 and set position to 0.
    decodeTo(0);
    for (const qint64 target : targets) {
        // upper_bound finds the first keyframe after target, so the one before it is the keyframe
        // at or before target; with no keyframe listed, 0 is used.
        const auto after = std::upper_bound(facts.keyframes.begin(), facts.keyframes.end(),
                                            static_cast<int>(target));
        const qint64 keyframe = after == facts.keyframes.begin() ? 0 : *(after - 1);
        // With 1500 pictures, target 280 and keyframe 250: 30 × 100 = 3000 ≤ 2 × 1500, so the
        // keyframe alone is enough.
        const bool nearEnough = !exact && (target - keyframe) * 100 <= 2LL * facts.pictures;
        const qint64 need = nearEnough ? keyframe : target;
        if (position == need) {
            continue; // the picture the previous cell took
        }
        // Already past this keyframe and short of need, the decoder just runs on in the same group
        // without a seek.
        if (position >= keyframe && position < need) {
            decodeTo(need);
            continue;
        }
        // Seek to the keyframe; where that lands after it, from a second further back each time.
        for (int back = 0; back < 8; ++back) {
            // Each retry aims back by fps pictures, one second, from the keyframe, for when a
            // backward seek lands after it and position overshoots need.
            const int64_t ts =
                t0 + std::llround(static_cast<double>(keyframe - back * facts.fps) * ticksPerFrame);
            // The flush drops pictures from before the seek and clears a drained state, so the
            // decoder can take packets again.
            avcodec_flush_buffers(codec.get());
            av_seek_frame(format.get(), index, ts, AVSEEK_FLAG_BACKWARD);
            // Reset so a failed decodeTo cannot leave the previous picture's number standing.
            position = -1;
            if (decodeTo(need) && position == need) {
                break;
            }
        }
    }
}

} // namespace fwbench
