#pragma once

#include "stripbuilder.h"

class QWidget;
class VideoListBox;

namespace fw {

class ImageList;
class MciLayer;

// Builds the strips of the list's videos into images for the main window: the window hides
// while the progress dialog shows, the build runs on threads of their own (as many items at
// once as there are cores) so the window's thread keeps processing events, and the window comes
// back where the user had it however the build ends. Append builds the items images does not
// hold yet; Full builds every item anew. Rows are sized to the list's width first.
void buildListStrips(QWidget* window, VideoListBox& list, ImageList& images, MciLayer& layer,
                     StripMode mode);

} // namespace fw
