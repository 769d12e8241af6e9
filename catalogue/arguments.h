#pragma once

#include "pathrules.h"

#include <QString>

namespace fw {

// What a command-line argument or a dropped path is, judged by its extension alone.
enum class ArgumentKind { Mpg, Avi, Lst, Other };

// Compares the extension, upper-cased in a-z only, with ".MPG", ".AVI" and ".LST".
ArgumentKind classifyArgument(const QString& path, const PathRules& rules = PathRules::native());

// True for the kinds that enter the video list as they stand (".MPG" and ".AVI").
inline bool isVideoArgument(ArgumentKind kind) {
    return kind == ArgumentKind::Mpg || kind == ArgumentKind::Avi;
}

} // namespace fw
