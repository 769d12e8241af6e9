#pragma once

// HDR video shown as the strips show it. The player's renderer hands over pictures as 16-bit
// R'G'B', still coded as the stream is (PQ or HLG, BT.2020 primaries); this takes them to linear
// light in BT.709 (100 nits as 1.0, display-referred, as zscale does for a cell) and applies the
// cells' curve (tonemapper.h): the Möbius roll-off on each pixel's brightest channel, then an SDR
// display's gamma. Where a cell takes its own picture's brightest pixel for the curve's peak, a
// playing video takes a peak followed from picture to picture (PeakFollower in tonecurve.h): a
// few bright pixels do not darken the picture, and a blinking light does not make it flicker.
// Tables do the transfer functions and the curve, so a picture costs a few operations a pixel:
// about 3 ms for the player's first size (542 x 304) here, 25 ms maximized on a 1080p screen.

#include "tonecurve.h"

#include <QImage>

#include <vector>

namespace fw {

enum class HdrTransfer { Pq, Hlg };

class HdrDisplayMapper {
public:
    explicit HdrDisplayMapper(HdrTransfer transfer);

    // coded (Format_RGBA64 or Format_RGBX64) mapped into target (Format_RGB32, coded's size),
    // as the picture after the one mapped before.
    void map(const QImage& coded, QImage& target);

private:
    HdrTransfer m_transfer;
    std::vector<float> m_toLinear;    // coded 16-bit sample to linear light (scene light for HLG)
    std::vector<uint8_t> m_toDisplay; // linear light 0..1 in 65536 steps to the display's 8 bits
    std::vector<float> m_linear;      // the picture in linear light, R G B a pixel
    std::vector<float> m_scale;       // the curve's scale above its knee, for this picture
    PeakHistogram m_brightness;       // this picture's
    PeakFollower m_peak;
};

} // namespace fw
