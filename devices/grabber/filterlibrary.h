#pragma once

// libavfilter, loaded the first time a picture needs it (only HDR pictures do). Linked, it and
// the libraries it brings along (speech synthesis, linear algebra, Vulkan, audio plug-in hosts,
// ...) were a third of framewick-export's start-up, paid by every run and every file of a batch
// run one process per file.

#include "ffmpeg.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace fw {

struct FilterLibrary {
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_graph_config) graphConfig = nullptr;
    decltype(&avfilter_graph_create_filter) graphCreateFilter = nullptr;
    decltype(&avfilter_graph_parse_ptr) graphParse = nullptr;
    decltype(&avfilter_get_by_name) filterByName = nullptr;
    decltype(&avfilter_inout_alloc) inOutAlloc = nullptr;
    decltype(&avfilter_inout_free) inOutFree = nullptr;
    decltype(&av_buffersrc_add_frame_flags) sourceAddFrame = nullptr;
    decltype(&av_buffersink_get_frame) sinkGetFrame = nullptr;
};

// The library of the major version we were built against, loaded once for the whole process
// (from any thread); null where it cannot be loaded or lacks a function.
const FilterLibrary* filterLibrary();

} // namespace fw
