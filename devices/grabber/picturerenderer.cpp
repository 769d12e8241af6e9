#include "picturerenderer.h"

#include "pictureturn.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QTransform>

#include <cmath>

namespace fw {

AVPixelFormat plainFormat(const AVFrame* picture, bool& fullRange) {
    fullRange = picture->color_range == AVCOL_RANGE_JPEG;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

int pictureColorspace(const AVFrame* picture) {
    switch (picture->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_UNSPECIFIED:
        return picture->height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    default:
        return SWS_CS_DEFAULT;
    }
}

Orientation orientationOf(const int32_t* m) {
    if (m == nullptr) {
        return Orientation::Upright;
    }
    // The turn counter-clockwise as FFmpeg reads it, as a clockwise one in [0, 360).
    double theta = -std::round(av_display_rotation_get(m));
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // The mirrored matrices by the signs the ffmpeg tool looks at.
    if (std::fabs(theta - 90) < 1.0) {
        return m[3] > 0 ? Orientation::CounterClockwiseFlipped : Orientation::Clockwise;
    }
    if (std::fabs(theta - 180) < 1.0) {
        if (m[0] < 0 && m[4] < 0) {
            return Orientation::UpsideDown;
        }
        return m[0] < 0 ? Orientation::MirroredH
                        : (m[4] < 0 ? Orientation::MirroredV : Orientation::Upright);
    }
    if (std::fabs(theta - 270) < 1.0) {
        return m[3] < 0 ? Orientation::ClockwiseFlipped : Orientation::CounterClockwise;
    }
    if (std::fabs(theta) < 1.0 && m[4] < 0) {
        return Orientation::MirroredV;
    }
    return Orientation::Upright;
}

bool swapsSides(Orientation orientation) {
    switch (orientation) {
    case Orientation::Clockwise:
    case Orientation::CounterClockwise:
    case Orientation::ClockwiseFlipped:
    case Orientation::CounterClockwiseFlipped:
        return true;
    default:
        return false;
    }
}

QImage orient(const QImage& image, Orientation orientation) {
    const auto turned = [&](int degrees) {
        return image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
    };
    switch (orientation) {
    case Orientation::Upright:
        return image;
    case Orientation::Clockwise:
        return turned(90);
    case Orientation::CounterClockwise:
        return turned(270);
    case Orientation::UpsideDown:
        return turned(180);
    case Orientation::MirroredH:
        return image.mirrored(true, false);
    case Orientation::MirroredV:
        return image.mirrored(false, true);
    case Orientation::ClockwiseFlipped:
        return turned(90).mirrored(false, true);
    case Orientation::CounterClockwiseFlipped:
        return turned(270).mirrored(false, true);
    }
    return image;
}

// What is left to do of an orientation once the picture was turned a quarter its way.
Orientation afterQuarterTurn(Orientation orientation) {
    return orientation == Orientation::ClockwiseFlipped ||
                   orientation == Orientation::CounterClockwiseFlipped
               ? Orientation::MirroredV
               : Orientation::Upright;
}

QImage PictureRenderer::render(const AVFrame* picture, QSize size, Orientation orientation) {
    // A picture on its side is turned before it is shrunk (see pictureturn.h); where its format
    // cannot be turned so, the image is turned after.
    av::Frame turned;
    if (swapsSides(orientation)) {
        turned = turnForShrinking(picture, size,
                                  orientation == Orientation::Clockwise ||
                                      orientation == Orientation::ClockwiseFlipped,
                                  m_turnSws);
        if (turned) {
            picture = turned.get();
            orientation = afterQuarterTurn(orientation);
        }
    }
    if (isHighDynamicRange(picture)) {
        // Drawn as SDR, HDR would look flat and grey; as SDR still where the filters fail.
        const QSize stored = swapsSides(orientation) ? size.transposed() : size;
        const QImage mapped = m_toneMapper.render(picture, stored);
        if (!mapped.isNull()) {
            return orient(mapped, orientation);
        }
    }
    bool fullRange = false;
    const AVPixelFormat source = plainFormat(picture, fullRange);
    // Scaled once, from the decoded picture to the size drawn, before it is turned.
    const QSize stored = swapsSides(orientation) ? size.transposed() : size;
    // The scaler may write a few bytes past the last row it was given (seen from a 360 x 640
    // picture into 640 x 360): a spare row takes them.
    QImage canvas(stored.width(), stored.height() + 1, QImage::Format_RGB32);
    if (canvas.isNull()) {
        return {};
    }
    // Shrinking averages over each target pixel's area; enlarging interpolates.
    const bool shrinks = stored.width() < picture->width || stored.height() < picture->height;
    const int filter = shrinks ? SWS_AREA : SWS_BICUBIC;
    m_sws.reset(sws_getCachedContext(m_sws.release(), picture->width, picture->height, source,
                                     stored.width(), stored.height(), AV_PIX_FMT_RGB32, filter,
                                     nullptr, nullptr, nullptr));
    if (!m_sws) {
        return {};
    }
    const int* coefficients = sws_getCoefficients(pictureColorspace(picture));
    sws_setColorspaceDetails(m_sws.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    uint8_t* dst[4] = {canvas.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(canvas.bytesPerLine()), 0, 0, 0};
    if (sws_scale(m_sws.get(), picture->data, picture->linesize, 0, picture->height, dst,
                  dstStride) <= 0) {
        return {};
    }
    return orient(canvas.copy(0, 0, stored.width(), stored.height()), orientation);
}

} // namespace fw
