/*
 * Window-free helpers for the player. They place the picture in the client area, map between
 * positions and progress-bar columns, parse the device's mode reply, format the position label and
 * turn key presses into actions. None keeps state: callers pass sizes and positions and act on the
 * results.
 */
#include "playerlogic.h"

#include <cmath>

namespace fw {

QRect fitVideo(float aspect, int clientWidth, int clientHeight, int toolBarHeight) {
    const float ratio = static_cast<float>(static_cast<double>(clientWidth) /
                                           static_cast<double>(clientHeight - toolBarHeight));
    QRect display;
    if (aspect > ratio) {
        const int width = clientWidth;
        // Example: client 800x600, tool bar 40, aspect 2.0. The ratio 800/560 is about 1.43, below
        // the aspect, so the picture is 800 wide and trunc(800/2) = 400 high, at (0, 40).
        const int height = static_cast<int>(std::trunc(static_cast<double>(width) / aspect));
        display = QRect(clientWidth / 2 - width / 2, toolBarHeight, width, height);
    } else {
        const int height = clientHeight - toolBarHeight;
        // Example: the same client with aspect 4/3 gives height 560 and width trunc(560*1.3333334)
        // = 746. Then x = 400-373 = 27 and y = 320-280 = 40.
        const int width = static_cast<int>(std::trunc(static_cast<double>(height) * aspect));
        display = QRect(clientWidth / 2 - width / 2,
                        (clientHeight + toolBarHeight) / 2 - height / 2, width, height);
    }
    return display;
}

int progressSplit(int width, int position, int length) {
    // The +1 keeps the split below width whenever position is at most length. For example, width
    // 300, position 1000, length 1000 gives 300000/1001 = 299. A length of -1 makes the divisor
    // zero, which returns 0. The 64-bit product keeps wide bars on long files from overflowing
    // int.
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
    // Example: x 150 on a 300-pixel bar of length 1000 seeks to 500. An x outside [0, width) is
    // not clamped and gives a position outside the file.
    return static_cast<qint64>(x) * length / width;
}

PlayerMode playerMode(const QString& reply) {
    // Upper-casing lets "playing" and "Playing" match. Any other reply, empty included, is Other.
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

PlayerKeyAction playerKey(int key, Qt::KeyboardModifiers modifiers) {
    // The Shift and keypad bits pass this mask, so a keypad Enter or a shifted "<" still maps.
    if ((modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        return {};
    }
    constexpr int kShortSeek = 5000;
    constexpr int kLongSeek = 60000;
    // 100 of the 1000-step scale.
    constexpr int kVolumeStep = kFullVolume / 10;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {PlayerKey::PlayStop};
    case Qt::Key_Space:
    case Qt::Key_P:
        return {PlayerKey::PauseResume};
    case Qt::Key_Home:
        return {PlayerKey::ToStart};
    case Qt::Key_End:
        return {PlayerKey::ToEnd};
    case Qt::Key_Left:
        return {PlayerKey::Seek, -kShortSeek};
    case Qt::Key_Right:
        return {PlayerKey::Seek, kShortSeek};
    case Qt::Key_Down:
        return {PlayerKey::Seek, -kLongSeek};
    case Qt::Key_Up:
        return {PlayerKey::Seek, kLongSeek};
    case Qt::Key_PageUp:
    case Qt::Key_Less:
        return {PlayerKey::SelectFile, -1};
    case Qt::Key_PageDown:
    case Qt::Key_Greater:
        return {PlayerKey::SelectFile, 1};
    case Qt::Key_Comma:
        return {PlayerKey::StepFrame, -1};
    case Qt::Key_Period:
        return {PlayerKey::StepFrame, 1};
    case Qt::Key_F:
        return {PlayerKey::Maximize};
    case Qt::Key_M:
        return {PlayerKey::Mute};
    case Qt::Key_9:
        return {PlayerKey::Volume, -kVolumeStep};
    case Qt::Key_0:
        return {PlayerKey::Volume, kVolumeStep};
    default:
        return {};
    }
}

} // namespace fw
