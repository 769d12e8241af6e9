#pragma once

#include "pathrules.h"

#include <QString>
#include <QStringList>

namespace fw {

// What a command-line argument or a dropped path is, judged by its extension alone.
// Video: any other extension of videoExtensions().
enum class ArgumentKind { Mpg, Avi, Video, Lst, Other };

// The one list of video file extensions the program takes, upper-case with their dot, ".MPG"
// and ".AVI" first, then the common containers FFmpeg reads: used by the command line, drops
// and the open dialog's filter alike.
const QStringList& videoExtensions();

// The open dialog's filter for videos: "ビデオファイル |*.mpg;*.avi;..." with every extension
// of videoExtensions() in lower case, then "すべてのファイル|*".
QString videoDialogFilter();

// Compares the extension, upper-cased in a-z only, with videoExtensions() and ".LST".
ArgumentKind classifyArgument(const QString& path, const PathRules& rules = PathRules::native());

// True for the kinds that enter the video list as they stand.
inline bool isVideoArgument(ArgumentKind kind) {
    return kind == ArgumentKind::Mpg || kind == ArgumentKind::Avi || kind == ArgumentKind::Video;
}

} // namespace fw
