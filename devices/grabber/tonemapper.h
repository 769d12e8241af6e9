#pragma once

// High dynamic range pictures (PQ / HDR10 and HLG) brought into the SDR BT.709 range a cell or
// a JPEG shows. libavfilter's zscale takes the picture to linear light in BT.709 primaries
// (100 nits = 1.0); the picture is shrunk there, by area averaging, and its peak measured; the
// Möbius curve of libavfilter's tonemap filter (the identity up to 0.3, then a smooth roll-off
// that takes the peak to 1) brings it into range, applied to each pixel's brightest channel so
// hues stay; an SDR display's gamma (BT.1886) encodes it. Content that stays within SDR white keeps
// its look; brighter content is compressed smoothly.

#include "ffmpeg.h"
#include "filterlibrary.h"
#include "tonecurve.h"

#include <QImage>
#include <QSize>

#include <memory>

namespace fw {

// True for pictures whose transfer function is PQ (SMPTE ST 2084) or HLG (ARIB STD-B67).
bool isHighDynamicRange(const AVFrame* picture);

class ToneMapper {
public:
    // picture, tone-mapped, as a Format_RGB32 image of size; null when the filters cannot be
    // set up or fail on it.
    QImage render(const AVFrame* picture, QSize size);

private:
    bool configure(const AVFrame* picture);

    struct GraphDeleter {
        void operator()(AVFilterGraph* graph) const { filterLibrary()->graphFree(&graph); }
    };
    std::unique_ptr<AVFilterGraph, GraphDeleter> m_graph;
    AVFilterContext* m_source = nullptr; // owned by the graph
    AVFilterContext* m_sink = nullptr;
    // What the graph was made for: a picture that differs gets a new one.
    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
    int m_transfer = -1;
    int m_primaries = -1;
    int m_matrix = -1;
    int m_range = -1;
};

} // namespace fw
