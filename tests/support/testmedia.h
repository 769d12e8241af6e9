#pragma once

#include <QString>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace fwtest {

// The videos tests/media/make_test_videos.sh generates before the tests run.
struct TestVideo {
    const char* name; // file name in the media folder
    int frames;       // length in frames
    int width;        // stored size
    int height;
    int displayWidth; // size with the sample aspect ratio applied
    int displayHeight;
    // From this frame on each picture lasts two frames (a variable rate); -1: never. Frame n is
    // the picture on screen at its time.
    int slowFrom = -1;
    int picture(int n) const {
        return slowFrom < 0 || n < slowFrom ? n : slowFrom + (n - slowFrom) / 2;
    }
    int pictures() const { return picture(frames - 1) + 1; }
};

inline const std::vector<TestVideo>& testVideos() {
    static const std::vector<TestVideo> videos = {
        {"mpeg1.mpg", 100, 320, 240, 320, 240},
        {"elementary.mpg", 100, 320, 240, 320, 240},
        {"mpeg4_bframes.avi", 120, 320, 240, 320, 240},
        {"mjpeg.avi", 60, 320, 240, 320, 240},
        {"h264_longgop.mp4", 300, 320, 240, 320, 240},
        {"anamorphic.mpg", 50, 720, 576, 1024, 576},
        // 40 ms a picture, then 80 ms from picture 60 on: 180 frames at 25 a second.
        {"vfr.mp4", 180, 320, 240, 320, 240, 60},
        {"vfr_nob.mp4", 180, 320, 240, 320, 240, 60},
        {"h264_annexb.avi", 120, 320, 240, 320, 240},
        {"hevc10_longgop.mkv", 150, 320, 240, 320, 240},
        {"vp9_longgop.webm", 150, 320, 240, 320, 240},
    };
    return videos;
}

// One of testVideos() by its file name.
inline const TestVideo& testVideo(std::string_view name) {
    for (const TestVideo& video : testVideos()) {
        if (name == video.name) {
            return video;
        }
    }
    std::abort();
}

// A file that holds sound and no video.
inline const char* audioOnlyFile() {
    return "audio_only.wav";
}

// The folder the generated media lie in.
inline QString mediaDir() {
    return QStringLiteral(FW_TEST_MEDIA_DIR);
}
inline QString mediaPath(const char* name) {
    return mediaDir() + u'/' + QString::fromUtf8(name);
}

} // namespace fwtest
