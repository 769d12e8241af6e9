#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace fw {

// Orders names as people count: runs of digits by their value ("clip2" before "clip10"), other
// characters without regard to case; names that only differ there keep a fixed order.
bool naturalLess(const QString& a, const QString& b);

// True when a folder is at name (symbolic links followed).
bool isFolderName(const QString& name);

// A folder the walk could not read, with the system's reason.
struct UnreadableFolder {
    QString path;
    QString reason;
};

struct FolderWalk {
    QStringList videos; // the paths found, depth first, each folder in natural name order
    QList<UnreadableFolder> unreadable;
    bool cancelled = false;
};

// Called as the walk goes on, as it comes to each folder and every few hundred entries within
// one: the folder it reads and how many videos it has found; a false answer ends the walk. The
// walk may run on a thread of its own: the call comes on that thread.
using WalkProgress = std::function<bool(const QString& folder, qsizetype found)>;

// The video files (by videoExtensions()) in folder and in all its sub-folders. Names starting
// with "." are hidden and left out. Symbolic links are followed, but every folder is read once
// (by its device and inode), so a link back up the tree ends there. A folder that cannot be read
// is skipped and named in unreadable; the walk goes on. Paths are folder joined with the names
// found, as the folder was written (a relative folder gives relative paths).
FolderWalk findVideosIn(const QString& folder, const WalkProgress& progress = {});

// The report of folders a walk could not read: one line each, with its reason, for the first
// few; a last line counts the rest.
QString unreadableFoldersText(const QList<UnreadableFolder>& folders);

} // namespace fw
