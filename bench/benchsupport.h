#pragma once
// Pieces the benchmarks share: targets printed as met or not, the facts of a video the
// benchmarks need, and the decoding floor.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace fwbench {

// One target over all rows: met where every row meets it.
struct Target {
    const char* what;
    double bound;
    bool atMost;
    QStringList missed;
    int rows = 0;

    void add(const QString& row, double ratio) {
        ++rows;
        if (atMost ? ratio > bound : ratio < bound) {
            missed << QStringLiteral("%1 (%2)").arg(row).arg(ratio, 0, 'f', 2);
        }
    }
    void print() const;
};

// GNOME's gallery maker, the keyframe peer, where totem is installed (bench/install_peers.sh).
constexpr const char* kTotemGallery = "/usr/libexec/totem-gallery-thumbnailer";

// mtn built from the peers' folder beside the checkout into dir (needs libgd-dev, see
// bench/install_peers.sh); empty, with the reason printed, where it cannot be.
QString buildMtn(const QString& dir);

// A video the benchmarks generate: its file name, picture size ("WxH"), length and the ffmpeg
// arguments that encode it.
struct Source {
    const char* name;
    const char* size;
    int seconds;
    QStringList codec;
};

// H.264 as the benchmarks code it: x264's veryfast preset, 4:2:0, keyframes at most gop
// pictures apart.
QStringList x264(int gop);

// The pictures of a source: an ffmpeg lavfi graph.
using SourcePictures = std::function<QString(const Source&)>;

// testsrc2's moving picture at the source's size and length, 25 frames a second.
QString testPictures(const Source& source);

// The sources as files in dir, made by ffmpeg where missing (a kept folder is reused); the paths
// of those that exist afterwards.
QStringList generate(const QString& dir, const std::vector<Source>& sources,
                     const SourcePictures& pictures = testPictures);

struct Facts {
    int width = 0;
    int height = 0;
    double fps = 25;
    std::vector<int> keyframes; // picture indices
    int pictures = 0;
};

// The facts of a file's first video stream, from ffprobe.
Facts probe(const QString& file);

// Decodes only what a build must, in this process, on one thread (nothing where the file does
// not open): for each target picture, from the keyframe at or before it to it, or the keyframe
// alone where a full build may take it (within 2 % of the pictures; never when exact), decoding
// on without a seek where the previous target left off in the same group of pictures and
// skipping non-reference pictures well before the target. No conversion and no output. Frame
// numbers follow the frame rate from the first picture.
void decodeFloor(const QString& file, const Facts& facts, const std::vector<qint64>& targets,
                 bool exact = false);

} // namespace fwbench
