#pragma once

#include "mcilayer.h"

namespace fw {

// The program's device table: the playback device (devices/playback) for an open into a child
// window, the frame grabber (devices/grabber) for every other open.
MciDeviceFactory programDevices();

} // namespace fw
