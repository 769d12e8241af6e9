#pragma once

// A decoded picture turned a quarter in its own pixel format, before anything shrinks it. Turned
// after shrinking, the picture's rows became columns of the cell: edges across the stored rows
// went through the scaler's vertical pass, which draws a dark and a light line beside a sharp
// edge where its horizontal pass draws none, so cells of portrait phone video carried seams the
// same video stored upright never shows.

#include "ffmpeg.h"

#include <QSize>

namespace fw {

// picture turned a quarter clockwise or counter-clockwise, its colour tags kept; null where its
// format cannot be turned in place of itself (hardware, paletted or bit-packed formats, and
// chroma subsampled unequally across and down, which a turn would change into another format).
av::Frame turnQuarter(const AVFrame* picture, bool clockwise);

// picture, stored on its side, made ready to be shrunk to the upright size: a YUV picture is
// shrunk along its stored rows to the upright height first (into 4:4:4 of its depth, colour
// tags kept), so the turn moves the few pixels the cell needs and both shrinking passes run
// along rows; any other picture, or one not shrunk, is turned whole. Null where it cannot be
// turned; sws is the context kept for the first pass.
av::Frame turnForShrinking(const AVFrame* picture, QSize upright, bool clockwise, av::Sws& sws);

} // namespace fw
