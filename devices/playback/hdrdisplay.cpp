#include "hdrdisplay.h"

#include "tonecurve.h"

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

constexpr int kSteps = 65536;
// Entries of the table of the curve's scale above its knee.
constexpr int kScaleSteps = 4096;

// SMPTE ST 2084: coded value to light in units of 100 nits.
double pqToLight(double e) {
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    const double p = std::pow(std::max(e, 0.0), 1.0 / m2);
    return 100.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

// ARIB STD-B67: coded value to scene light, 0 to 1.
double hlgToScene(double e) {
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    e = std::max(e, 0.0);
    return e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
}

// HLG's display: a 1000-nit peak, system gamma 1.2 on the scene's luminance (BT.2100).
constexpr double kHlgPeak = 10.0; // 1000 nits in units of 100
constexpr double kHlgGamma = 1.2;

// BT.2020 primaries to BT.709, linear light.
constexpr float k2020To709[3][3] = {
    {1.6605f, -0.5876f, -0.0728f},
    {-0.1246f, 1.1329f, -0.0083f},
    {-0.0182f, -0.1006f, 1.1187f},
};

} // namespace

HdrDisplayMapper::HdrDisplayMapper(HdrTransfer transfer)
    : m_transfer(transfer)
    , m_toLinear(kSteps)
    , m_toDisplay(kSteps) {
    for (int i = 0; i < kSteps; ++i) {
        const double coded = static_cast<double>(i) / (kSteps - 1);
        m_toLinear[static_cast<size_t>(i)] =
            static_cast<float>(transfer == HdrTransfer::Pq ? pqToLight(coded) : hlgToScene(coded));
        m_toDisplay[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::lround(sdrDisplayCoding(coded) * 255.0));
    }
}

void HdrDisplayMapper::map(const QImage& coded, QImage& target) {
    const int w = coded.width();
    const int h = coded.height();
    if (target.size() != coded.size() || target.format() != QImage::Format_RGB32) {
        target = QImage(coded.size(), QImage::Format_RGB32);
    }
    m_linear.resize(static_cast<size_t>(w) * h * 3);
    // To linear light in BT.709 primaries, each pixel's brightest channel counted.
    m_brightness.clear();
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint16_t*>(coded.constScanLine(y));
        float* out = &m_linear[static_cast<size_t>(y) * w * 3];
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
            float r = m_toLinear[in[0]];
            float g = m_toLinear[in[1]];
            float b = m_toLinear[in[2]];
            if (m_transfer == HdrTransfer::Hlg) {
                const float luminance = 0.2627f * r + 0.6780f * g + 0.0593f * b;
                const float gain =
                    luminance > 0.0f
                        ? static_cast<float>(kHlgPeak * std::pow(luminance, kHlgGamma - 1.0))
                        : 0.0f;
                r *= gain;
                g *= gain;
                b *= gain;
            }
            for (int c = 0; c < 3; ++c) {
                const float v = k2020To709[c][0] * r + k2020To709[c][1] * g + k2020To709[c][2] * b;
                out[c] = std::max(v, 0.0f);
            }
            m_brightness.add(std::max({out[0], out[1], out[2]}));
        }
    }
    const auto peak =
        static_cast<float>(m_peak.next(m_brightness.robustPeak(), m_brightness.averageStops()));
    // The curve on the brightest channel, the others scaled with it: hues stay. Below the knee
    // the curve is the identity; above it a table of the curve's scale, interpolated, stands in
    // for the division each pixel would take.
    const float knee = static_cast<float>(kToneMapKnee);
    const float step = peak > knee ? (peak - knee) / (kScaleSteps - 1) : 1.0f;
    m_scale.resize(kScaleSteps + 1);
    for (int i = 0; i < kScaleSteps; ++i) {
        const double value = knee + step * i;
        m_scale[static_cast<size_t>(i)] = static_cast<float>(mobiusToneMap(value, peak) / value);
    }
    m_scale[kScaleSteps] = m_scale[kScaleSteps - 1];
    for (int y = 0; y < h; ++y) {
        const float* in = &m_linear[static_cast<size_t>(y) * w * 3];
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < w; ++x, in += 3) {
            const float brightest = std::max({in[0], in[1], in[2]});
            float scale = 1.0f;
            if (brightest > knee) {
                const float at = std::min((brightest - knee) / step, kScaleSteps - 1.0f);
                const int i = static_cast<int>(at);
                const float f = at - static_cast<float>(i);
                scale = m_scale[static_cast<size_t>(i)] * (1.0f - f) +
                        m_scale[static_cast<size_t>(i) + 1] * f;
            }
            int out[3];
            for (int c = 0; c < 3; ++c) {
                // What lies above the peak followed is white.
                const float v = std::min(in[c] * scale, 1.0f);
                out[c] = m_toDisplay[static_cast<size_t>(v * (kSteps - 1) + 0.5f)];
            }
            line[x] = qRgb(out[0], out[1], out[2]);
        }
    }
}

} // namespace fw
