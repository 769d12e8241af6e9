// The path rules in both syntaxes, with the identities that must hold for any text.
#include "arguments.h"
#include "pathrules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The first line is the page path and the rest is the video path. Without a newline, both are
    // the whole text.
    const qsizetype split = text.indexOf(u'\n');
    const QString page = split < 0 ? text : text.left(split);
    const QString video = split < 0 ? text : text.mid(split + 1);
    for (const fw::PathSyntax syntax : {fw::PathSyntax::Windows, fw::PathSyntax::Posix}) {
        const fw::PathRules rules(syntax);
        const QString extension = rules.extension(video);
        // Any text must keep three identities: removing the extension and adding it back rebuilds
        // the path; the extension and the file name are both suffixes of the path; and replacing
        // the extension ends in ".lst".
        const bool whole = rules.removeExtension(video) + extension == video;
        const bool suffixes = video.endsWith(extension) && video.endsWith(rules.fileName(video));
        const bool replaced =
            rules.replaceExtension(video, QStringLiteral(".lst")).endsWith(u".lst");
        if (!whole || !suffixes || !replaced) {
            std::abort();
        }
        // These calls only have to return without crashing; their results are discarded.
        rules.drive(video);
        rules.imageDirectory(page);
        rules.pageBaseName(page);
        rules.linkTarget(page, video, QStringLiteral("/srv/web"));
        fw::classifyArgument(video, rules);
    }
    return 0;
}
