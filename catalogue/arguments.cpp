#include "arguments.h"

namespace fw {

ArgumentKind classifyArgument(const QString& path, const PathRules& rules) {
    const QString ext = upperAscii(rules.extension(path));
    if (ext == u".MPG") {
        return ArgumentKind::Mpg;
    }
    if (ext == u".AVI") {
        return ArgumentKind::Avi;
    }
    if (ext == u".LST") {
        return ArgumentKind::Lst;
    }
    return ArgumentKind::Other;
}

} // namespace fw
