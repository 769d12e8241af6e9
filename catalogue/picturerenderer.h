#pragma once

// The last step from a file to its pictures: a decoded picture converted into an RGB image of
// the size it is shown at, in the colours its stream says it has.

#include "ffmpeg.h"

#include <QImage>
#include <QSize>

namespace fw {

class PictureRenderer {
public:
    // picture as a Format_RGB32 image of size; a null image when it cannot be converted.
    QImage render(const AVFrame* picture, QSize size);

private:
    av::Sws m_sws;
};

// The colour matrix (SWS_CS_*) a picture is coded with; untagged pictures of 720 lines or more
// are BT.709, as such video is in practice, smaller ones BT.601.
int pictureColorspace(const AVFrame* picture);

// The pixel format with JPEG's full-range variants (yuvj*) named as their plain ones, and
// whether the picture's samples use the full range.
AVPixelFormat plainFormat(const AVFrame* picture, bool& fullRange);

} // namespace fw
