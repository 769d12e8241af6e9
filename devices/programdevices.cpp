/*
 * Routes each open by request.child: the playback device for a child window, the frame grabber
 * otherwise.
 */
#include "programdevices.h"

#include "framegrabber.h"
#include "playbackdevice.h"

namespace fw {

MciDeviceFactory programDevices() {
    return [](const MciOpenRequest& request) {
        return request.child ? openPlaybackDevice(request) : openFrameGrabber(request);
    };
}

} // namespace fw
