#pragma once
// Pieces the benchmarks share: targets printed as met or not, the facts of a video the
// benchmarks need, and the decoding floor.
#include <QString>
#include <QStringList>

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
