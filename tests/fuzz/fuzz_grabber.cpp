// The frame grabber on mutated videos: whatever the file holds, opening, measuring, seeking and
// drawing answer in bounded time and never crash.
#include "framegrabber.h"
#include "mcilayer.h"
#include "surfaces.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Computed once per process; the pid keeps parallel fuzzing processes apart. Each input
    // overwrites this one file.
    static const QString path =
        QDir::temp().filePath(QStringLiteral("framewick-fuzz-%1.bin").arg(::getpid()));
    {
        // The inner scope closes the file, flushing its bytes before the layer opens it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    fw::MciLayer layer(&fw::openFrameGrabber);
    layer.sendString(QStringLiteral("open \"%1\" alias video").arg(path), 1024);
    layer.sendString(QStringLiteral("set video time format frames"));
    // No reply is checked, so every later command runs whether or not the open succeeded.
    const QStringList where =
        layer.sendString(QStringLiteral("where video source"), 1024).reply.split(u' ');
    const qint64 length =
        layer.sendString(QStringLiteral("status video length"), 1024).reply.toLongLong();
    // Fields 2 and 3 of "left top width height" size the surface. A missing or non-numeric field
    // reads as 0, and the clamp to 1..64 keeps the surface small and never empty.
    QImage surface(std::clamp(where.value(2).toInt(), 1, 64),
                   std::clamp(where.value(3).toInt(), 1, 64), QImage::Format_RGB32);
    // The registration's handle is the number "update video hdc" names. It stays registered until
    // the function returns, after the close.
    fw::SurfaceRegistration registration(&surface);
    // The start, the middle, the last frame and past the end. An unreadable length of 0 gives 0,
    // 0, -1 and 5.
    for (const qint64 frame : {qint64(0), length / 2, length - 1, length + 5}) {
        layer.sendString(QStringLiteral("seek video to %1").arg(frame), 1024);
        layer.sendString(QStringLiteral("update video hdc %1").arg(registration.handle()), 1024);
    }
    // The same seek and draw again with exact seeking turned off.
    layer.sendString(QStringLiteral("seek video exactly off"));
    layer.sendString(QStringLiteral("seek video to %1").arg(length / 3), 1024);
    layer.sendString(QStringLiteral("update video hdc %1").arg(registration.handle()), 1024);
    layer.sendString(QStringLiteral("close video"));
    return 0;
}
