#pragma once

// The one tone curve of the program's HDR pictures, in strips and in the player alike: the
// Möbius curve of libavfilter's tonemap filter, then an SDR display's coding.

namespace fw {

// Where the curve leaves the identity, in linear light (the tonemap filter's default).
inline constexpr double kToneMapKnee = 0.3;

// The Möbius curve for a picture whose brightest value is peak (1 = SDR white); from 0 to 1.
double mobiusToneMap(double value, double peak);

// An SDR display's coding (BT.1886, gamma 2.4) of linear light, both from 0 to 1.
double sdrDisplayCoding(double value);

} // namespace fw
