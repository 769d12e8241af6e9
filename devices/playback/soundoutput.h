#pragma once

// Which sound output mpv plays through: the one set for the tests, else the program's own
// choice, asked of the sound server once a run (see setPlaybackAudioOutput in playbackdevice.h).

#include <QByteArray>

namespace fw {

// The "ao" option for the next file opened.
QByteArray audioOutputs();

} // namespace fw
