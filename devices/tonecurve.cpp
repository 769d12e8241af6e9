#include "tonecurve.h"

#include <algorithm>
#include <cmath>

namespace fw {

double sdrDisplayCoding(double v) {
    return std::pow(std::clamp(v, 0.0, 1.0), 1.0 / 2.4);
}

double mobiusToneMap(double value, double peak) {
    // The identity up to the knee, then a smooth roll-off that takes peak to 1.
    const double j = kToneMapKnee;
    if (value <= j || peak <= 1.0) {
        return std::min(value, 1.0);
    }
    const double a = -j * j * (peak - 1.0) / (j * j - 2.0 * j + peak);
    const double b = (j * j - 2.0 * j * peak + peak) / std::max(peak - 1.0, 1e-6);
    return std::min(1.0, (b * b + 2.0 * b * j + j * j) / (b - a) * (value + a) / (value + b));
}

} // namespace fw
