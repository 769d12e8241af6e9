#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace fw {

// The player's arithmetic, apart from any window.

// Where the picture panel goes for a picture of the given width-to-height ratio in a client
// area clientWidth x clientHeight below a tool bar toolBarHeight high: as large as fits with the
// picture's proportions. aspect and the free area's ratio are single-precision, as the player
// always computed them; a relatively wide picture spans the width right under the tool bar, a
// relatively tall one (equal ratios included) the free height, centred.
QRect fitVideo(float aspect, int clientWidth, int clientHeight, int toolBarHeight);

// The picture's width-to-height ratio as the player keeps it.
inline float pictureAspect(int width, int height) {
    return static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
}

// The progress bar's split column: width * position div (length + 1), in 64 bits. A length of
// -1 has no split; the bar then shows none of it done.
int progressSplit(int width, int position, int length);

// The position a press or drag at x on a bar width pixels wide seeks to: x * length div width,
// in 64 bits. Nothing for a bar of no width.
std::optional<qint64> seekPosition(int x, int length, int width);

// The device's mode, from "status video mode" upper-cased and compared as a whole.
enum class PlayerMode { Other, Playing, Paused, Stopped };
PlayerMode playerMode(const QString& reply);

// "position/length" as the position label shows it.
QString positionText(int position, int length);

} // namespace fw
