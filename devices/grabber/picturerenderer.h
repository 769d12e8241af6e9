#pragma once

// The last step from a file to its pictures: a decoded picture converted into an RGB image of
// the size it is drawn at, upright, in the colours its stream says it has (HDR tone-mapped to
// SDR). Shrinking averages the picture's area, so detailed video does not turn to noise in a
// small cell.

#include "ffmpeg.h"
#include "tonemapper.h"

#include <QImage>
#include <QSize>

#include <cstdint>

namespace fw {

// How a stored picture is turned to be shown upright, as a stream's display matrix says: the
// eight ways of the transpose, flip and rotation filters of the ffmpeg tool.
enum class Orientation {
    Upright,
    Clockwise,        // a quarter turn clockwise
    CounterClockwise, // a quarter turn counter-clockwise
    UpsideDown,       // a half turn
    MirroredH,        // left and right swapped
    MirroredV,        // top and bottom swapped
    ClockwiseFlipped, // a quarter turn clockwise, then top and bottom swapped
    CounterClockwiseFlipped,
};

// The orientation a display matrix (nine 16.16 and 2.30 fixed-point numbers, as FFmpeg keeps
// it) asks for; Upright for none or for a turn that is no multiple of a quarter.
Orientation orientationOf(const int32_t* displayMatrix);

// True where the upright picture's sides are the stored picture's swapped.
bool swapsSides(Orientation orientation);

// image turned as orientation says.
QImage orient(const QImage& image, Orientation orientation);

class PictureRenderer {
public:
    // picture as a Format_RGB32 image of size, upright; a null image when it cannot be made.
    QImage render(const AVFrame* picture, QSize size, Orientation orientation = {});

private:
    av::Sws m_sws;
    av::Sws m_turnSws; // a picture on its side, shrunk along its rows before it is turned
    ToneMapper m_toneMapper;
};

// The colour matrix (SWS_CS_*) a picture is coded with; untagged pictures of 720 lines or more
// are BT.709, as such video is in practice, smaller ones BT.601.
int pictureColorspace(const AVFrame* picture);

// The pixel format with JPEG's full-range variants (yuvj*) named as their plain ones, and
// whether the picture's samples use the full range.
AVPixelFormat plainFormat(const AVFrame* picture, bool& fullRange);

} // namespace fw
