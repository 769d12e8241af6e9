#include "pictureturn.h"

#include "picturerenderer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <iterator>

namespace fw {

namespace {

// Tiles of this many elements a side keep both the rows read and the rows written in cache.
constexpr int kTile = 64;

template <int Size> struct Element { uint8_t bytes[Size]; };

// Written a destination row at a time: each row of a tile gathers a column of the source.
template <int Size>
void turnPlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
               int height, bool clockwise) {
    using E = Element<Size>;
    for (int x0 = 0; x0 < width; x0 += kTile) {
        for (int y0 = 0; y0 < height; y0 += kTile) {
            const int y1 = std::min(y0 + kTile, height);
            const int x1 = std::min(x0 + kTile, width);
            for (int x = x0; x < x1; ++x) {
                // Clockwise: column x becomes row x, read from the bottom up.
                E* out = reinterpret_cast<E*>(
                    dst + static_cast<ptrdiff_t>(clockwise ? x : width - 1 - x) * dstStride);
                const uint8_t* in = src + static_cast<ptrdiff_t>(x) * Size;
                for (int y = y0; y < y1; ++y) {
                    E value;
                    std::memcpy(&value, in + static_cast<ptrdiff_t>(y) * srcStride, Size);
                    out[clockwise ? height - 1 - y : y] = value;
                }
            }
        }
    }
}

} // namespace

av::Frame turnQuarter(const AVFrame* picture, bool clockwise) {
    const auto format = static_cast<AVPixelFormat>(picture->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr || desc->log2_chroma_w != desc->log2_chroma_h ||
        (desc->flags &
         (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) != 0) {
        return nullptr;
    }
    // The bytes of one element of each plane: a sample, a pair of chroma samples (NV12) or a
    // whole pixel (packed RGB).
    int lineBytes[4] = {};
    if (av_image_fill_linesizes(lineBytes, format, picture->width) < 0) {
        return nullptr;
    }
    av::Frame turned(av_frame_alloc());
    if (!turned || av_frame_copy_props(turned.get(), picture) < 0) {
        return nullptr;
    }
    turned->format = format;
    turned->width = picture->height;
    turned->height = picture->width;
    // A pixel's shape turns with it; an unknown shape (0/1) stays unknown.
    if (picture->sample_aspect_ratio.num > 0 && picture->sample_aspect_ratio.den > 0) {
        turned->sample_aspect_ratio = {picture->sample_aspect_ratio.den,
                                       picture->sample_aspect_ratio.num};
    }
    if (av_frame_get_buffer(turned.get(), 0) < 0) {
        return nullptr;
    }
    const int planes = av_pix_fmt_count_planes(format);
    for (int p = 0; p < planes; ++p) {
        const bool chroma = (p == 1 || p == 2) && (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0;
        const int width =
            chroma ? AV_CEIL_RSHIFT(picture->width, desc->log2_chroma_w) : picture->width;
        const int height =
            chroma ? AV_CEIL_RSHIFT(picture->height, desc->log2_chroma_h) : picture->height;
        if (width <= 0 || lineBytes[p] % width != 0) {
            return nullptr;
        }
        // One turn for each size of element a plane may have, by that size.
        using Turn = void (*)(const uint8_t*, int, uint8_t*, int, int, int, bool);
        static constexpr Turn kTurns[] = {nullptr,      turnPlane<1>, turnPlane<2>,
                                          turnPlane<3>, turnPlane<4>, nullptr,
                                          turnPlane<6>, nullptr,      turnPlane<8>};
        const int elementBytes = lineBytes[p] / width;
        if (elementBytes >= static_cast<int>(std::size(kTurns)) || !kTurns[elementBytes]) {
            return nullptr;
        }
        kTurns[elementBytes](picture->data[p], picture->linesize[p], turned->data[p],
                             turned->linesize[p], width, height, clockwise);
    }
    return turned;
}

av::Frame turnForShrinking(const AVFrame* picture, QSize upright, bool clockwise, av::Sws& sws) {
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
    // The upright height lies along the stored rows.
    const int across = upright.height();
    if (desc == nullptr ||
        (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) !=
            0 ||
        desc->nb_components < 3 || across <= 0 || across >= picture->width) {
        return turnQuarter(picture, clockwise);
    }
    bool fullRange = false;
    const AVPixelFormat source = plainFormat(picture, fullRange);
    const AVPixelFormat wide = desc->comp[0].depth > 8 ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P;
    sws.reset(sws_getCachedContext(sws.release(), picture->width, picture->height, source, across,
                                   picture->height, wide, SWS_AREA, nullptr, nullptr, nullptr));
    av::Frame shrunk(av_frame_alloc());
    if (!sws || !shrunk || av_frame_copy_props(shrunk.get(), picture) < 0) {
        return nullptr;
    }
    shrunk->format = wide;
    shrunk->width = across;
    shrunk->height = picture->height;
    shrunk->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(shrunk.get(), 0) < 0) {
        return nullptr;
    }
    // YUV to YUV: the samples keep their range and matrix.
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(sws.get(), coefficients, fullRange ? 1 : 0, coefficients,
                             fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    if (sws_scale(sws.get(), picture->data, picture->linesize, 0, picture->height, shrunk->data,
                  shrunk->linesize) <= 0) {
        return nullptr;
    }
    return turnQuarter(shrunk.get(), clockwise);
}

} // namespace fw
