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

// The peak a moving picture's curve is made for, picture after picture. A strip's cell stands
// alone and takes its own picture's brightest value; a playing video would pump with it: one
// bright pixel darkens the whole picture, and a light that blinks makes it flicker. Here each
// picture gives a robust peak (a high percentile of its brightness, see PeakHistogram) and its
// average brightness; the peak followed moves smoothly towards each picture's, and jumps to it
// where the average changes as much as at a cut to another scene.
class PeakFollower {
public:
    // The peak to map this picture with: picturePeak its robust peak (at least 1),
    // averageStops the mean of its brightness in stops (log2 of linear light).
    double next(double picturePeak, double averageStops);
    // The next picture starts afresh, as the first of a file.
    void reset() { m_started = false; }

private:
    bool m_started = false;
    double m_inverse = 1.0; // of the peak followed
    double m_averageStops = 0.0;
};

// A picture's brightness counted as it is read, a pixel at a time: for its robust peak and its
// average. Bins of 1/128 stop from SDR white up; what lies below white counts towards the
// average alone.
class PeakHistogram {
public:
    PeakHistogram();
    void clear();
    // A pixel's brightest channel, in linear light (1 = SDR white).
    void add(float brightest);
    // The brightness that all but a few (kPeakShare) of the pixels stay at or below, at least 1.
    double robustPeak() const;
    // The mean of the pixels' brightness in stops, darkness counted as kDarkStops.
    double averageStops() const;

    // The share of a picture's pixels that may lie above its robust peak: a few specular
    // highlights or a lamp's pixels do not decide the whole picture's brightness.
    static constexpr double kPeakShare = 0.0001;
    // Brightness below this (in stops below SDR white) counts as this: black.
    static constexpr int kDarkStops = -12;

private:
    static constexpr int kBinsPerStop = 128;
    static constexpr int kStops = 8; // up to 256 times SDR white, 25600 nits, past PQ's top
    unsigned m_bins[kStops * kBinsPerStop] = {};
    unsigned long long m_count = 0;
    long long m_stopSum = 0; // in bins (1/128 stop)
};

} // namespace fw
