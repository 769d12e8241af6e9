#pragma once

#include "mcilayer.h"

#include <memory>

namespace fw {

// The frame grabber: a video device over FFmpeg that measures a video, seeks to any frame and
// draws it into a drawing surface (see surfaces.h). It answers
//   "seek video exactly on" / "off", "set video time format frames" / "milliseconds",
//   "where video source", "status video length" / "position" / "mode",
//   "seek video to N" / "to start" / "to end", "put video destination at X Y W H",
//   "update video hdc N"; "status video facts", the program's own: the duration, size as
//   shown, frame rate and codec (see videofacts.h); and "plan video frames N N ...":
//   the frames (rising) a strip's build is about to ask for, which with exact seeking and cores
//   to spare it decodes ahead on all of them (a device without it fails it, and nothing else
//   changes). A request off the plan ends it; without one every picture is decoded on demand.
// The size it gives and the frames it draws are upright: the stream's display matrix (a phone's
// portrait video) is honoured. "update" draws the frame into the surface at the destination,
// scaled to its size by area averaging, or at (0, 0) in the display size when none was put.
//
// Frame n is the picture on screen at tick n of the stream's frame clock along its presentation
// timeline, frame 0 the first picture: what a player shows at that moment. The timeline runs to
// the end of the last picture; where pictures are missing for a while (dropped, an idle recorder,
// empty AVI chunks) the one before stays on screen, and where an MPEG-TS or -PS clock restarts or
// leaps (a joined recording) the parts follow each other (frameindex.h). Exact seeking (the
// default) draws exactly frame n; with "seek video exactly off" a keyframe at most 2 % of the
// length before n may stand in.
//
// Null when the element is not a regular file or holds no decodable video.
std::unique_ptr<MciDevice> openFrameGrabber(const MciOpenRequest& request);

} // namespace fw
