// Folders given for their videos: natural order, what is left out, links and unreadable parts.
#include "filenames.h"
#include "folderwalk.h"
#include "unreadablefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

TEST(NaturalOrder, CountsAsPeopleDo) {
    struct Case {
        const char* less;
        const char* more;
    };
    const Case cases[] = {
        {"clip2.avi", "clip10.avi"},
        {"clip9", "clip10"},
        {"clip02", "clip3"},
        {"a", "B"}, // case does not order
        {"B", "c"},
        {"x1y2", "x1y10"},
        {"disc 1", "disc 1 extra"},
        {"9a", "10"}, // the number first: 9 < 10
        {"", "a"},
        {"track5", "track5b"},
        {"file", "file1"},
        {"99999999999999999999", "100000000000000000000"}, // past any integer type
    };
    for (const Case& c : cases) {
        const QString less = QString::fromUtf8(c.less);
        const QString more = QString::fromUtf8(c.more);
        EXPECT_TRUE(fw::naturalLess(less, more)) << c.less << " < " << c.more;
        EXPECT_FALSE(fw::naturalLess(more, less)) << c.more << " !< " << c.less;
    }
    // Names equal but for case or leading zeros still have an order, and one only.
    for (const auto& [a, b] : {std::pair{"Clip", "clip"}, std::pair{"clip01", "clip1"}}) {
        const QString x = QString::fromLatin1(a);
        const QString y = QString::fromLatin1(b);
        EXPECT_NE(fw::naturalLess(x, y), fw::naturalLess(y, x)) << a << " " << b;
    }
    EXPECT_FALSE(fw::naturalLess(QStringLiteral("same"), QStringLiteral("same")));
}

class FolderWalkTest : public ::testing::Test {
protected:
    QString make(const QString& relative) {
        const QString path = dir.filePath(relative);
        if (relative.endsWith(u'/')) {
            EXPECT_TRUE(QDir().mkpath(path));
        } else {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        }
        return path;
    }
    void link(const QString& target, const QString& relative) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(dir.filePath(relative)).constData()),
                  0);
    }
    // The walk's paths below the root, as written.
    QStringList found(const fw::FolderWalk& walk, const QString& root) {
        QStringList names;
        for (const QString& path : walk.videos) {
            EXPECT_TRUE(path.startsWith(root)) << path.toStdString();
            names.append(path.mid(root.size()));
        }
        return names;
    }

    QTemporaryDir dir;
};

// The tree a user drops: nested folders in natural order, hidden files and folders, files that
// are no video, a list file, a link to a video and links back up the tree.
TEST_F(FolderWalkTest, FindsEveryVideoOnceInNaturalOrder) {
    for (const char* name : {"top/clip10.mp4", "top/clip2.MKV", "top/clip1.avi", "top/notes.txt",
                             "top/list.lst", "top/.hidden.mp4", "top/.cache/in-hidden.mp4",
                             "top/season 10/e1.mkv", "top/season 2/e10.webm",
                             "top/season 2/e9.webm", "top/season 2/deeper/x.ts", "top/empty/"}) {
        make(QString::fromUtf8(name));
    }
    link(dir.filePath(QStringLiteral("top")), QStringLiteral("top/season 2/loop"));
    link(QStringLiteral(".."), QStringLiteral("top/season 10/up"));
    link(dir.filePath(QStringLiteral("top/clip1.avi")), QStringLiteral("top/linked.mov"));
    link(dir.filePath(QStringLiteral("nowhere.avi")), QStringLiteral("top/broken.avi"));

    const QStringList expected{
        "/clip1.avi",
        "/clip2.MKV",
        "/clip10.mp4",
        "/linked.mov",
        "/season 2/deeper/x.ts",
        "/season 2/e9.webm",
        "/season 2/e10.webm",
        "/season 10/e1.mkv",
    };
    const QString top = dir.filePath(QStringLiteral("top"));
    const fw::FolderWalk walk = fw::findVideosIn(top);
    EXPECT_EQ(found(walk, top), expected);
    EXPECT_TRUE(walk.unreadable.isEmpty());
    EXPECT_FALSE(walk.cancelled);

    // Written with a trailing slash, or relative to the current folder, the paths keep that form.
    const fw::FolderWalk slashed = fw::findVideosIn(top + u'/');
    EXPECT_EQ(slashed.videos.value(0), top + QStringLiteral("/clip1.avi"));
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const fw::FolderWalk relative = fw::findVideosIn(QStringLiteral("top"));
    QDir::setCurrent(here);
    EXPECT_EQ(relative.videos.value(0), QStringLiteral("top/clip1.avi"));
    EXPECT_EQ(relative.videos.size(), expected.size());
}

// Names that are no UTF-8 come back as their own bytes.
TEST_F(FolderWalkTest, NamesKeepTheirBytes) {
    make(QStringLiteral("bytes/"));
    const QByteArray name =
        QFile::encodeName(dir.filePath(QStringLiteral("bytes"))) + QByteArray("/caf\xe9 \xff.avi");
    {
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const fw::FolderWalk walk = fw::findVideosIn(dir.filePath(QStringLiteral("bytes")));
    ASSERT_EQ(walk.videos.size(), 1);
    EXPECT_EQ(fw::nameToBytes(walk.videos[0]), name);
    EXPECT_TRUE(fw::isRegularFileName(walk.videos[0]));
    ::unlink(name.constData()); // Qt's clean-up cannot name it
}

// A folder that cannot be read is named once and passed over; the rest is found.
TEST_F(FolderWalkTest, UnreadableFolderIsNamedAndPassedOver) {
    make(QStringLiteral("top/a.avi"));
    make(QStringLiteral("top/locked/inside.avi"));
    make(QStringLiteral("top/z.avi"));
    const QString top = dir.filePath(QStringLiteral("top"));
    const QString locked = top + QStringLiteral("/locked");
    const fwtest::UnreadableFolder unreadable(locked);
    const fw::FolderWalk walk = fw::findVideosIn(top);
    EXPECT_EQ(found(walk, top), (QStringList{"/a.avi", "/z.avi"}));
    ASSERT_EQ(walk.unreadable.size(), 1);
    EXPECT_EQ(walk.unreadable[0].path, locked);
    EXPECT_FALSE(walk.unreadable[0].reason.isEmpty());
    EXPECT_EQ(
        fw::unreadableFoldersText(walk.unreadable),
        QStringLiteral("Cannot read folder \"%1\". %2").arg(locked, walk.unreadable[0].reason));

    // The folder given itself.
    const fw::FolderWalk none = fw::findVideosIn(locked);
    EXPECT_TRUE(none.videos.isEmpty());
    EXPECT_EQ(none.unreadable.size(), 1);
}

// The progress hears of each folder with the count so far, and its "no" ends the walk.
TEST_F(FolderWalkTest, ProgressAndCancel) {
    for (int i = 1; i <= 5; ++i) {
        make(QStringLiteral("top/f%1/v.avi").arg(i));
    }
    const QString top = dir.filePath(QStringLiteral("top"));
    QStringList folders;
    QList<qsizetype> counts;
    const fw::FolderWalk all = fw::findVideosIn(top, [&](const QString& folder, qsizetype found) {
        folders.append(folder.mid(top.size()));
        counts.append(found);
        return true;
    });
    EXPECT_EQ(folders, (QStringList{"", "/f1", "/f2", "/f3", "/f4", "/f5"}));
    EXPECT_EQ(counts, (QList<qsizetype>{0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(all.videos.size(), 5);

    const fw::FolderWalk stopped =
        fw::findVideosIn(top, [](const QString&, qsizetype found) { return found < 2; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.videos.size(), 2);
}

// One folder of thousands of entries: the progress hears of it while it is read, and a "no"
// then ends the walk at once, taking none of its videos.
TEST_F(FolderWalkTest, CancelIsHeardWithinAFolder) {
    const QString flat = make(QStringLiteral("flat/"));
    for (int i = 0; i < 2000; ++i) {
        make(QStringLiteral("flat/v%1.avi").arg(i));
    }
    QList<qsizetype> counts;
    const fw::FolderWalk all = fw::findVideosIn(flat, [&](const QString& folder, qsizetype found) {
        EXPECT_EQ(folder, flat);
        counts.append(found);
        return true;
    });
    EXPECT_EQ(all.videos.size(), 2000);
    EXPECT_GE(counts.size(), 4);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_GT(counts.last(), 0);
    EXPECT_TRUE(all.unreadable.isEmpty());

    int calls = 0;
    const fw::FolderWalk stopped =
        fw::findVideosIn(flat, [&](const QString&, qsizetype) { return ++calls < 2; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(stopped.videos.isEmpty());
    EXPECT_TRUE(stopped.unreadable.isEmpty());
}

// The report of unreadable folders names the first few and counts the rest: a tree of
// thousands of locked folders gives a message that fits on the screen.
TEST(UnreadableFolders, ReportNamesAFewAndCountsTheRest) {
    struct Case {
        int folders;
        int named;
        const char* last; // the last line, when it counts the rest
    };
    const Case cases[] = {
        {1, 1, nullptr},
        {5, 5, nullptr},
        {6, 5, "1 more folder cannot be read."},
        {7, 5, "2 more folders cannot be read."},
        {3000, 5, "2995 more folders cannot be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folders);
        QList<fw::UnreadableFolder> folders;
        for (int i = 0; i < c.folders; ++i) {
            folders.append({QStringLiteral("/m/f%1").arg(i), QStringLiteral("Permission denied")});
        }
        const QStringList lines = fw::unreadableFoldersText(folders).split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), c.named + (c.last != nullptr ? 1 : 0));
        for (int i = 0; i < c.named; ++i) {
            EXPECT_EQ(lines[i],
                      QStringLiteral("Cannot read folder \"/m/f%1\". Permission denied").arg(i));
        }
        if (c.last != nullptr) {
            EXPECT_EQ(lines.last(), QString::fromUtf8(c.last));
        }
    }
}

TEST_F(FolderWalkTest, FolderNames) {
    make(QStringLiteral("d/"));
    make(QStringLiteral("f.avi"));
    link(dir.filePath(QStringLiteral("d")), QStringLiteral("to-d"));
    EXPECT_TRUE(fw::isFolderName(dir.filePath(QStringLiteral("d"))));
    EXPECT_TRUE(fw::isFolderName(dir.filePath(QStringLiteral("to-d"))));
    EXPECT_FALSE(fw::isFolderName(dir.filePath(QStringLiteral("f.avi"))));
    EXPECT_FALSE(fw::isFolderName(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(fw::isFolderName(QString()));
}

} // namespace
