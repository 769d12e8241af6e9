#pragma once

#include "mcilayer.h"

#include <QImage>
#include <QString>

#include <map>
#include <memory>

namespace fwtest {

// What a scripted video answers.
struct FakeVideo {
    int width = 320;
    int height = 240;
    QString lengthReply = QStringLiteral("1000"); // "status video length"
    QString whereReply; // "where video source"; "0 0 width height" when empty
    bool opens = true;  // false: "open" fails like a file that is no video
};

// Stands in for the video devices: opens the scripted videos by path and answers from the
// script. "update video hdc N" paints the current position as the test videos' frame code, so
// a test reads back which frame landed where (framecode.h).
class FakeDevices {
public:
    void add(const QString& path, FakeVideo video) { m_videos[path] = std::move(video); }
    fw::MciDeviceFactory factory();

private:
    std::map<QString, FakeVideo> m_videos;
};

// Paints frame's number as ten bars over the whole image.
void paintFrameCode(QImage& image, qint64 frame);

} // namespace fwtest
