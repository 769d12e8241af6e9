#pragma once

#include "stripbuilder.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>

class VideoListBox;

// A strip build's sink that keeps aside what the device said of each video as its strip
// arrives, to show as the row's tool tip once the build is done: the facts are known with the
// strip, and nothing is read again for them. Everything else goes to the sink it stands for.
class RowFactsSink final : public fw::StripSink {
public:
    explicit RowFactsSink(fw::StripSink& sink)
        : m_sink(sink) {}

    void setCaption(const QString& caption) override { m_sink.setCaption(caption); }
    void setLabel(const QString& text) override { m_sink.setLabel(text); }
    void setProgress(int percent) override { m_sink.setProgress(percent); }
    bool cancelRequested() override { return m_sink.cancelRequested(); }
    void pumpMessages() override { m_sink.pumpMessages(); }
    int imageCount() const override { return m_sink.imageCount(); }
    void noPicture(const QString& path, const QString& why) override {
        m_sink.noPicture(path, why);
    }
    void setFacts(const fw::VideoFacts& facts) override;
    void addImage(const QImage& strip) override;
    void addBlankImages(const QImage& strip, int count) override;

    // Each row built gets its tool tip: the facts, or none of its own where the video told
    // nothing.
    void showOn(VideoListBox& list) const;

private:
    fw::StripSink& m_sink;
    std::mutex m_mutex;
    std::optional<fw::VideoFacts> m_next; // told for the strip about to arrive
    std::map<int, QString> m_tips;        // by row
};
