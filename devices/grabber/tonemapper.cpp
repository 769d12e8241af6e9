/*
 * Tone-maps one HDR picture into an RGB32 image. configure builds, or keeps, a libavfilter graph
 * that runs from a buffer source through the zscale chain to a buffer sink, keyed on the picture's
 * size, pixel format and colour properties. render calls configure first, then pushes a clone of
 * the picture through the graph. It area-averages the planar float result down to the target size,
 * measures the peak of the averaged pixels, and applies mobiusToneMap and sdrDisplayCoding to each
 * pixel. The graph, its two endpoints and the recorded properties persist between calls, and a
 * failed filter run drops the graph so the next call rebuilds it.
 */
#include "tonemapper.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fw {

namespace {

// To linear light with 100 nits as 1.0, in BT.709 primaries, as planar float G, B, R.
constexpr const char* kToLinear =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,format=gbrpf32le";

} // namespace

// The inverse of what zscale, display-referred, takes BT.709 video to linear light with.
bool isHighDynamicRange(const AVFrame* picture) {
    // PQ and HLG are the only transfer characteristics counted here; every other value, including
    // unspecified, gives false.
    return picture->color_trc == AVCOL_TRC_SMPTE2084 ||
           picture->color_trc == AVCOL_TRC_ARIB_STD_B67;
}

bool ToneMapper::configure(const AVFrame* picture) {
    // The graph is reused only when every property that shapes its input matches the recorded one;
    // any change, such as a new resolution, rebuilds it.
    if (m_graph && picture->width == m_width && picture->height == m_height &&
        picture->format == m_format && picture->color_trc == m_transfer &&
        picture->color_primaries == m_primaries && picture->colorspace == m_matrix &&
        picture->color_range == m_range) {
        return true;
    }
    // The old graph is dropped before any step can fail, so a failed rebuild leaves no graph and
    // the next call tries again rather than using one made for other pictures.
    m_graph.reset();
    m_source = nullptr;
    m_sink = nullptr;
    const FilterLibrary* filters = filterLibrary();
    if (filters == nullptr) {
        return false;
    }
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph(filters->graphAlloc());
    if (!graph) {
        return false;
    }
    // One thread: several grabbers may run at once, each with its own cores already.
    graph->nb_threads = 1;
    // Only size and pixel format (its numeric enum value) come from the picture; time base and
    // aspect are fixed, as render sends single frames with pts 0.
    const QByteArray source = QByteArray("video_size=") + QByteArray::number(picture->width) + 'x' +
                              QByteArray::number(picture->height) +
                              ":pix_fmt=" + QByteArray::number(picture->format) +
                              ":time_base=1/25:pixel_aspect=1/1";
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
    // Both endpoints live inside graph; on any failure below, the unique_ptr frees the graph and
    // every filter already made in it.
    if (filters->graphCreateFilter(&in, filters->filterByName("buffer"), "in", source.constData(),
                                   nullptr, graph.get()) < 0 ||
        filters->graphCreateFilter(&out, filters->filterByName("buffersink"), "out", nullptr,
                                   nullptr, graph.get()) < 0) {
        return false;
    }
    // In graphParse's terms, outputs is the source's open pad ("in") that feeds the chain, and
    // inputs is the sink's open pad ("out") that the chain ends in.
    AVFilterInOut* outputs = filters->inOutAlloc();
    AVFilterInOut* inputs = filters->inOutAlloc();
    if (outputs == nullptr || inputs == nullptr) {
        filters->inOutFree(&outputs);
        filters->inOutFree(&inputs);
        return false;
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = in;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = out;
    // graphParse links kToLinear between the two endpoints and may update both lists, so they are
    // freed after it whatever it returns.
    const int rc = filters->graphParse(graph.get(), kToLinear, &inputs, &outputs, nullptr);
    filters->inOutFree(&outputs);
    filters->inOutFree(&inputs);
    // graphConfig negotiates formats along the chain; only after it succeeds are the graph and its
    // key stored.
    if (rc < 0 || filters->graphConfig(graph.get(), nullptr) < 0) {
        return false;
    }
    m_graph = std::move(graph);
    m_source = in;
    m_sink = out;
    m_width = picture->width;
    m_height = picture->height;
    m_format = picture->format;
    m_transfer = picture->color_trc;
    m_primaries = picture->color_primaries;
    m_matrix = picture->colorspace;
    m_range = picture->color_range;
    return true;
}

QImage ToneMapper::render(const AVFrame* picture, QSize size) {
    // An empty target returns a null image before the filters are touched.
    if (size.isEmpty() || !configure(picture)) {
        return {};
    }
    // The clone references the caller's buffers instead of copying them; pts is set on the clone,
    // and KEEP_REF leaves the clone's reference with it, so the caller's frame is not changed.
    av::Frame input(av_frame_clone(picture));
    av::Frame linear(av_frame_alloc());
    if (!input || !linear) {
        return {};
    }
    input->pts = 0;
    const FilterLibrary* filters = filterLibrary();
    // The sink is read once, right after the push, so the chain must hand each frame straight
    // back; any format other than planar float G, B, R is treated as a failure.
    if (filters->sourceAddFrame(m_source, input.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
        filters->sinkGetFrame(m_sink, linear.get()) < 0 || linear->format != AV_PIX_FMT_GBRPF32LE) {
        // A graph left half-way is not used again.
        m_graph.reset();
        return {};
    }

    // Area averaging in linear light: every source pixel adds to the target pixel it falls in;
    // a target larger than the source takes its nearest source pixel.
    const int w = linear->width;
    const int h = linear->height;
    const int tw = size.width();
    const int th = size.height();
    // Each target cell accumulates three channel sums and a pixel count. For example, with a
    // 1920x1080 source and a 320x180 target, source columns 0 to 5 all map to column 0, so each
    // cell averages 36 pixels.
    std::vector<double> sums(static_cast<size_t>(tw) * th * 3, 0.0);
    std::vector<int> counts(static_cast<size_t>(tw) * th, 0);
    // Starting at 1.0 (100 nits) keeps the peak from ever falling below SDR white.
    double peak = 1.0;
    const auto sample = [&](int x, int y, int channel) {
        // gbrp: plane 0 green, 1 blue, 2 red.
        static constexpr int plane[3] = {2, 0, 1};
        const auto* row = reinterpret_cast<const float*>(linear->data[plane[channel]] +
                                                         static_cast<ptrdiff_t>(y) *
                                                             linear->linesize[plane[channel]]);
        const float v = row[x];
        // NaN, infinite and negative values, which a primaries conversion can produce, count as 0,
        // so one bad sample cannot spoil a sum.
        return std::isfinite(v) ? std::max(0.0, static_cast<double>(v)) : 0.0;
    };
    for (int y = 0; y < h; ++y) {
        // The 64-bit product keeps y*th from overflowing on large pictures; the flooring division
        // puts each source row into exactly one target row.
        const int ty = static_cast<int>(static_cast<int64_t>(y) * th / h);
        for (int x = 0; x < w; ++x) {
            const int tx = static_cast<int>(static_cast<int64_t>(x) * tw / w);
            const size_t t = static_cast<size_t>(ty) * tw + tx;
            for (int c = 0; c < 3; ++c) {
                sums[t * 3 + c] += sample(x, y, c);
            }
            ++counts[t];
        }
    }
    // The peak of the picture as drawn: single hot pixels, or a chroma edge's overshoot, do not
    // darken the whole.
    std::vector<double> pixels(static_cast<size_t>(tw) * th * 3);
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            const size_t t = static_cast<size_t>(ty) * tw + tx;
            for (int c = 0; c < 3; ++c) {
                // Empty cells occur only where the target is larger than the source. For example,
                // with a source 100 wide and a target 300 wide, cells 1 and 2 get no pixels, and
                // cell 1 samples source pixel 1*100/300 = 0.
                if (counts[t] > 0) {
                    pixels[t * 3 + c] = sums[t * 3 + c] / counts[t];
                } else {
                    const int x =
                        std::min(w - 1, static_cast<int>(static_cast<int64_t>(tx) * w / tw));
                    const int y =
                        std::min(h - 1, static_cast<int>(static_cast<int64_t>(ty) * h / th));
                    pixels[t * 3 + c] = sample(x, y, c);
                }
                // Because the peak is taken over averaged cells, it depends on the target size: a
                // lone bright pixel among 36 weighs a thirty-sixth.
                peak = std::max(peak, pixels[t * 3 + c]);
            }
        }
    }
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    for (int ty = 0; ty < th; ++ty) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(ty));
        for (int tx = 0; tx < tw; ++tx) {
            const double* rgb = &pixels[(static_cast<size_t>(ty) * tw + tx) * 3];
            // The curve on the brightest channel, the others scaled with it: hues stay.
            const double brightest = std::max({rgb[0], rgb[1], rgb[2]});
            // Scaling every channel by curve(brightest)/brightest keeps their ratios. For example,
            // if the curve gives 0.9 for rgb (2.0, 1.0, 0.5), the scale is 0.45 and the result is
            // (0.9, 0.45, 0.225). Black gets a scale of 0.
            const double scale = brightest > 0 ? mobiusToneMap(brightest, peak) / brightest : 0.0;
            int out[3];
            for (int c = 0; c < 3; ++c) {
                // Each scaled linear value is display-coded, then multiplied by 255 and rounded to
                // 8 bits.
                out[c] = static_cast<int>(std::lround(sdrDisplayCoding(rgb[c] * scale) * 255.0));
            }
            line[tx] = qRgb(out[0], out[1], out[2]);
        }
    }
    return image;
}

} // namespace fw
