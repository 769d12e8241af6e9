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
    int drawMs = 0;     // how long "update video hdc" takes, as decoding a picture would
    QString factsReply; // "status video facts"; the command fails when empty
};

// What an open scripted video is doing; tests may change it (end a file: mode "stopped").
struct FakeState {
    bool open = false;
    QString mode; // "stopped" after open, then as play, pause, resume and seek leave it
    qint64 position = 0;
    qint64 volume = 1000; // "setaudio video volume to N"
    bool muted = false;   // "setaudio video off" / "on"
};

// Stands in for the video devices: opens the scripted videos by path and answers from the
// script. "update video hdc N" paints the current position as the test videos' frame code, so
// a test reads back which frame landed where (framecode.h). Playing, pausing and seeking change
// the video's FakeState as a player would see it.
class FakeDevices {
public:
    void add(const QString& path, FakeVideo video) {
        m_videos[path] = std::move(video);
        m_states[path] = std::make_shared<FakeState>();
    }
    // An empty file at path, scripted as video: the windows test that a file exists.
    QString addFile(const QString& path, FakeVideo video = {});
    fw::MciDeviceFactory factory();
    // The state of a scripted video, shared with the device while it is open.
    FakeState& state(const QString& path) { return *m_states.at(path); }

private:
    std::map<QString, FakeVideo> m_videos;
    std::map<QString, std::shared_ptr<FakeState>> m_states;
};

// Paints frame's number as ten bars over the whole image.
void paintFrameCode(QImage& image, qint64 frame);

} // namespace fwtest
