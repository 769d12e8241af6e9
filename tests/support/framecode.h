#pragma once

#include <QImage>
#include <QRect>

namespace fwtest {

// How many bars the test videos' frame code has; numbers up to 1023 fit.
constexpr int kFrameCodeBars = 10;

// Reads the frame number that tests/media/make_test_videos.sh drew into a picture, from the
// middle of each bar inside area (the whole image by default). Works on pictures scaled down to
// a few pixels per bar. Codes of other benchmarks have another number of bars.
int readFrameCode(const QImage& image, QRect area = QRect(), int bars = kFrameCodeBars);

} // namespace fwtest
