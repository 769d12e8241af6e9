#pragma once

#include <QRect>
#include <QString>
#include <Qt>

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

// What a key does in the player, as the common players bind them.
enum class PlayerKey {
    None,
    PlayStop,    // Enter: as PlayButton
    PauseResume, // Space, P: pause, resume, and play a stopped player
    ToStart,     // Home: as BackButton
    ToEnd,       // End: as PrevButton
    Seek,        // Left and Right by 5 s, Down and Up by 60 s (PlayerKeyAction::amount)
    SelectFile,  // Page Up and "<", Page Down and ">": the previous or the next file
    StepFrame,   // "," and ".": one frame back or forward
    Maximize,    // F: as MaximizeButton
    Mute,        // M
    Volume,      // 9 and 0: down and up by a tenth
};

struct PlayerKeyAction {
    PlayerKey kind = PlayerKey::None;
    int amount = 0; // milliseconds for Seek, files for SelectFile, frames for StepFrame,
                    // thousandths of full volume for Volume; negative is back or down
};

// The action of a key pressed with modifiers. Shift and the keypad are allowed (where "<" needs
// Shift); a key held with Ctrl, Alt or Meta is none of the player's.
PlayerKeyAction playerKey(int key, Qt::KeyboardModifiers modifiers);

// The device's volume scale: "setaudio video volume to N" takes 0 to this.
inline constexpr int kFullVolume = 1000;

} // namespace fw
