#include "playerlogic.h"

#include <cmath>

namespace fw {

QRect fitVideo(float aspect, int clientWidth, int clientHeight, int toolBarHeight) {
    const float ratio = static_cast<float>(static_cast<double>(clientWidth) /
                                           static_cast<double>(clientHeight - toolBarHeight));
    QRect display;
    if (aspect > ratio) {
        const int width = clientWidth;
        const int height = static_cast<int>(std::trunc(static_cast<double>(width) / aspect));
        display = QRect(clientWidth / 2 - width / 2, toolBarHeight, width, height);
    } else {
        const int height = clientHeight - toolBarHeight;
        const int width = static_cast<int>(std::trunc(static_cast<double>(height) * aspect));
        display = QRect(clientWidth / 2 - width / 2,
                        (clientHeight + toolBarHeight) / 2 - height / 2, width, height);
    }
    return display;
}

int progressSplit(int width, int position, int length) {
    const qint64 divisor = static_cast<qint64>(length) + 1;
    if (divisor == 0) {
        return 0;
    }
    return static_cast<int>(static_cast<qint64>(width) * position / divisor);
}

std::optional<qint64> seekPosition(int x, int length, int width) {
    if (width == 0) {
        return std::nullopt;
    }
    return static_cast<qint64>(x) * length / width;
}

PlayerMode playerMode(const QString& reply) {
    const QString mode = reply.toUpper();
    if (mode == u"PLAYING") {
        return PlayerMode::Playing;
    }
    if (mode == u"PAUSED") {
        return PlayerMode::Paused;
    }
    if (mode == u"STOPPED") {
        return PlayerMode::Stopped;
    }
    return PlayerMode::Other;
}

QString positionText(int position, int length) {
    return QStringLiteral("%1/%2").arg(position).arg(length);
}

} // namespace fw
