#pragma once

#include <QString>

#include <optional>

namespace fw {

// What a video is, at a glance: what a catalogue prints under an entry's name and the window
// shows on a row. The device tells all but the file's size, in its reply to "status video facts"
// (the program's own command): "duration MS size W H rate NUM/DEN codec NAME", any of the pairs
// left out where it does not know them.
struct VideoFacts {
    qint64 durationMs = -1; // -1: not known
    int width = 0;          // the picture as shown: sample aspect ratio and rotation applied
    int height = 0;
    qint64 rateNum = 0; // frames a second as a fraction; 0: not known
    qint64 rateDen = 1;
    QString codec;        // the video codec's short name ("h264", "hevc")
    qint64 fileSize = -1; // bytes; -1: not known

    bool operator==(const VideoFacts&) const = default;
};

// The device's reply read; nothing when it is none (a device that does not know the command).
std::optional<VideoFacts> parseVideoFacts(const QString& reply);
// The facts as the device says them (the file's size left out): parseVideoFacts reads it back.
QString videoFactsReply(const VideoFacts& facts);

// The parts as people read them.
QString durationText(qint64 ms);                // H:MM:SS
QString cellTimeText(qint64 ms);                // H:MM:SS, or M:SS under an hour
QString pictureSizeText(int width, int height); // "1920×1080"
QString frameRateText(qint64 num, qint64 den);  // "29.97 fps", "25 fps"
QString fileSizeText(qint64 bytes);             // "812 KB", "1.8 GB", as a file manager gives them

// The fields in the order a catalogue prints them; an unknown field is empty.
struct VideoFactTexts {
    QString duration;
    QString pictureSize;
    QString frameRate;
    QString codec;
    QString fileSize;
};
VideoFactTexts videoFactTexts(const VideoFacts& facts);
// The known ones in one line, with " · " between them.
QString videoFactsLine(const VideoFacts& facts);

} // namespace fw
