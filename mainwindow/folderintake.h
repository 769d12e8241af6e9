#pragma once

#include "folderwalk.h"

class QWidget;

namespace fw {

// Finds the videos of a folder and its sub-folders for the main window. A walk that lasts
// shows the progress dialog, application modal, with the folder it reads and the count found;
// its Cancel ends the walk, and what it found then is not taken (cancelled is set).
FolderWalk findVideosShowingProgress(QWidget* owner, const QString& folder);

// How long a walk goes before its dialog shows, in milliseconds (tests show it at once).
void setWalkDialogDelay(int milliseconds);

} // namespace fw
