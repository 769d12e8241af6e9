/*
 * Loads libavfilter at run time, by the major version the build was compiled against, and fills
 * one FilterLibrary table with its graph, filter and buffer functions. filterLibrary keeps the
 * result of the first attempt for the rest of the process. Callers get null when the library is
 * missing or lacks any of the functions.
 */
#include "filterlibrary.h"

#include <QLibrary>

namespace fw {

namespace {

template <typename F> bool resolve(QLibrary& library, const char* name, F& function) {
    // A symbol the library lacks resolves to null and fails the check.
    function = reinterpret_cast<F>(library.resolve(name));
    return function != nullptr;
}

const FilterLibrary* load() {
    // Never unloaded: the process keeps it once it has it.
    static QLibrary library(QStringLiteral("avfilter"), LIBAVFILTER_VERSION_MAJOR);
    if (!library.load()) {
        return nullptr;
    }
    static FilterLibrary api;
    // The && chain stops at the first missing symbol and leaves the later members unset. load then
    // returns null, so a partly filled table is never handed out.
    const bool complete = resolve(library, "avfilter_graph_alloc", api.graphAlloc) &&
                          resolve(library, "avfilter_graph_free", api.graphFree) &&
                          resolve(library, "avfilter_graph_config", api.graphConfig) &&
                          resolve(library, "avfilter_graph_create_filter", api.graphCreateFilter) &&
                          resolve(library, "avfilter_graph_parse_ptr", api.graphParse) &&
                          resolve(library, "avfilter_get_by_name", api.filterByName) &&
                          resolve(library, "avfilter_inout_alloc", api.inOutAlloc) &&
                          resolve(library, "avfilter_inout_free", api.inOutFree) &&
                          resolve(library, "av_buffersrc_add_frame_flags", api.sourceAddFrame) &&
                          resolve(library, "av_buffersink_get_frame", api.sinkGetFrame);
    return complete ? &api : nullptr;
}

} // namespace

const FilterLibrary* filterLibrary() {
    // Initialised on the first call only, so a failed load is not retried.
    static const FilterLibrary* const api = load();
    return api;
}

} // namespace fw
