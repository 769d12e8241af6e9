#pragma once

// A strip sink for tests and benchmarks that keeps every strip and wants nothing else.

#include "mcilayer.h"
#include "stripbuilder.h"

#include <QImage>

#include <vector>

namespace fwtest {

class KeepingSink : public fw::StripSink {
public:
    void setCaption(const QString&) override {}
    void setLabel(const QString&) override {}
    void setProgress(int) override {}
    bool cancelRequested() override { return false; }
    void pumpMessages() override {}
    int imageCount() const override { return static_cast<int>(strips.size()); }
    void addImage(const QImage& strip) override { strips.push_back(strip); }
    std::vector<QImage> strips;
};

// The strip of one file as a build makes it; a null image when the build gave none.
inline QImage buildOneStrip(fw::MciLayer& layer, const QString& path, fw::StripMode mode, int width,
                            int height) {
    KeepingSink sink;
    fw::StripRun run;
    run.mode = mode;
    run.width = width;
    run.height = height;
    fw::buildStrips(layer, run, {path}, 0, sink);
    return sink.strips.empty() ? QImage() : sink.strips.front();
}

} // namespace fwtest
