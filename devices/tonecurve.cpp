#include "tonecurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace fw {

namespace {

// How far the followed peak moves towards each picture's, in a steady scene: about two thirds
// of the way in 16 pictures, two thirds of a second at 25 a second.
constexpr double kSteadyWeight = 1.0 / 16.0;
// A change of the average brightness from one picture to the next, in stops: below the first
// the peak moves at the steady pace, from the second on it is the new picture's at once (a cut),
// in between in proportion.
constexpr double kCutFrom = 0.5;
constexpr double kCutAt = 1.5;

} // namespace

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

// The peak is followed as its inverse, in which the curve's effect on the picture's tones
// changes about evenly: the first stop above white changes them more than all the further ones
// together, and a peak followed in stops would jump there.
double PeakFollower::next(double picturePeak, double averageStops) {
    const double inverse = 1.0 / std::max(picturePeak, 1.0);
    if (!m_started) {
        m_started = true;
        m_inverse = inverse;
    } else {
        const double change = std::abs(averageStops - m_averageStops);
        const double cut = std::clamp((change - kCutFrom) / (kCutAt - kCutFrom), 0.0, 1.0);
        const double weight = kSteadyWeight + (1.0 - kSteadyWeight) * cut;
        m_inverse += weight * (inverse - m_inverse);
    }
    m_averageStops = averageStops;
    return 1.0 / m_inverse;
}

PeakHistogram::PeakHistogram() {
    clear();
}

void PeakHistogram::clear() {
    std::fill(std::begin(m_bins), std::end(m_bins), 0u);
    m_count = 0;
    m_stopSum = 0;
}

// A positive float's bits, read as a number, rise with its logarithm: the exponent gives the
// whole stops, the top 7 bits of the mantissa 128 steps within one, at the cost of a shift.
void PeakHistogram::add(float brightest) {
    constexpr int kDark = kDarkStops * kBinsPerStop;
    int bin = kDark;
    if (brightest > 0.0f) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &brightest, sizeof bits);
        bin = std::max(static_cast<int>(bits >> 16) - (127 << 7), kDark);
    }
    ++m_count;
    m_stopSum += bin;
    if (bin >= 0) {
        ++m_bins[std::min(bin, kStops * kBinsPerStop - 1)];
    }
}

double PeakHistogram::robustPeak() const {
    const auto allowed = static_cast<unsigned long long>(static_cast<double>(m_count) * kPeakShare);
    unsigned long long above = 0;
    for (int bin = kStops * kBinsPerStop - 1; bin >= 0; --bin) {
        above += m_bins[bin];
        if (above > allowed) {
            // The bin's upper edge: the mantissa's steps are even within a stop.
            const int stop = bin / kBinsPerStop;
            const int step = bin % kBinsPerStop + 1;
            return std::ldexp(1.0 + static_cast<double>(step) / kBinsPerStop, stop);
        }
    }
    return 1.0;
}

double PeakHistogram::averageStops() const {
    return m_count == 0
               ? kDarkStops
               : static_cast<double>(m_stopSum) / static_cast<double>(m_count) / kBinsPerStop;
}

} // namespace fw
