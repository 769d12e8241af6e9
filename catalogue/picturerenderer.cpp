/*
 * Converts decoded frames to RGB32 images through swscale. plainFormat and pictureColorspace read
 * the frame's tags to choose the input pixel format, the sample range and the colour matrix;
 * render feeds them to one scaling context that it keeps across calls, so frames of unchanged
 * size, format and target size reuse it.
 */
#include "picturerenderer.h"

namespace fw {

AVPixelFormat plainFormat(const AVFrame* picture, bool& fullRange) {
    // The range tag is the starting point; each yuvj format below forces full range whatever the
    // tag says.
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

QImage PictureRenderer::render(const AVFrame* picture, QSize size) {
    bool fullRange = false;
    const AVPixelFormat source = plainFormat(picture, fullRange);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    // The old context is released into sws_getCachedContext, which returns it when the parameters
    // match and otherwise frees it and makes a new one; reset takes ownership of whatever comes
    // back, so after a failure m_sws is empty and the next call builds afresh.
    m_sws.reset(sws_getCachedContext(m_sws.release(), picture->width, picture->height, source,
                                     size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr));
    if (!m_sws) {
        return {};
    }
    const int* coefficients = sws_getCoefficients(pictureColorspace(picture));
    // The same matrix is given for input and output; the output range is full because RGB is,
    // brightness is 0, and contrast and saturation are 1 << 16, which is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(m_sws.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    // RGB32 is one packed plane; the stride is taken from the image because its rows may be padded
    // beyond width times 4.
    const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(m_sws.get(), picture->data, picture->linesize, 0, picture->height, dst,
                  dstStride) <= 0) {
        return {};
    }
    return image;
}

} // namespace fw
