// Drop intake over hostile trees on the real file system: link cycles, a hundred thousand
// files, nesting a thousand folders deep and past the system's path length, names with line
// feeds and bytes that are not UTF-8, and files deleted while the drop reads them.
#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "core/NativePath.h"
#include "editing/DropIntake.h"
#include "editing/PosixDropFileSystem.h"
#include "linux/TagLibMetadataSource.h"
#include "support/DropRig.h"
#include "support/FakeDesktop.h"
#include "support/TagFixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

class DropFaults : public DropFolder {
protected:
    DropFaults()
    {
        bus.addObserver(Events::Move, [this](const Event&) { ++moves; });
    }
    ~DropFaults() override
    {
        // rm walks by descriptor, so trees deeper than a path can name go too.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()});
    }

    // Drops the items with the given intake and says how long the interface thread was held.
    qint64 drop(DropIntake& intake, const QStringList& items)
    {
        QStringList paths;
        for (const QString& item : items)
            paths << path(item);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(intake.performDragOperation(paths));
        return clock.elapsed();
    }

    int moves = 0;
};

// Reads like the real file system, and calls `listed` after each folder it has listed.
class WatchedFiles : public PosixDropFileSystem {
public:
    std::optional<QList<Entry>> readDirectory(const QString& path) const override
    {
        auto entries = PosixDropFileSystem::readDirectory(path);
        if (listed)
            listed(path);
        return entries;
    }
    std::function<void(const QString&)> listed;
};

// Reads tags like TagLib, and deletes each file whose name holds "gone" just before.
class DeletingTags : public MetadataSource {
public:
    Tags read(const QString& path, bool wantArtwork, bool wantLength) const override
    {
        if (path.contains(u"gone"))
            ::unlink(nativePath(path).constData());
        return tags.read(path, wantArtwork, wantLength);
    }
    TagLibMetadataSource tags;
};

} // namespace

TEST_F(DropFaults, LinkCyclesNamesOfAnyBytesAndDeepNesting)
{
    // Link cycles: to the folder itself, to its parent, to each other, to themselves.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("t/a.mp3")), {}));
    ASSERT_TRUE(makeLink(QStringLiteral("."), path(QStringLiteral("t/self.mp3"))));
    ASSERT_TRUE(makeLink(QStringLiteral(".."), path(QStringLiteral("t/sub/up"))));
    ASSERT_TRUE(makeLink(root + QStringLiteral("/t"), path(QStringLiteral("t/sub/abs"))));
    ASSERT_TRUE(makeLink(QStringLiteral("ping.mp3"), path(QStringLiteral("t/pong.mp3"))));
    ASSERT_TRUE(makeLink(QStringLiteral("pong.mp3"), path(QStringLiteral("t/ping.mp3"))));
    ASSERT_TRUE(makeLink(QStringLiteral("loop"), path(QStringLiteral("loop"))));
    // Names with line feeds and bytes that are not UTF-8, in folders and files.
    const QString lineFeed = QStringLiteral("t/two\nlines/side\nA.mp3");
    const QString bytes = pathFromNative("t/\xff\xfe\n.mp3");
    const QString latin = pathFromNative("t/caf\xe9/\x80.wav");
    for (const QString& name : {lineFeed, bytes, latin})
        ASSERT_TRUE(writeBytes(path(name), {}));
    // A thousand folders deep, with a track at the bottom and one half way.
    QString deep = QStringLiteral("t/deep");
    for (int level = 0; level < 1000; ++level) {
        deep += QStringLiteral("/d");
        if (level == 499) {
            ASSERT_TRUE(writeBytes(path(deep + QStringLiteral("/half.mp3")), {}));
        }
    }
    ASSERT_TRUE(writeBytes(path(deep + QStringLiteral("/bottom.mp3")), {}));

    drop(intake, {QStringLiteral("t"), QStringLiteral("loop"), QStringLiteral("t/pong.mp3"),
                  QStringLiteral("t/sub/up")});

    // The folder t is taken twice: itself and through t/sub/up; links inside are listed only.
    QStringList once{QStringLiteral("t/a.mp3"),
                     bytes,
                     latin,
                     deep.left(6 + 2 * 500) + QStringLiteral("/half.mp3"),
                     deep + QStringLiteral("/bottom.mp3"),
                     QStringLiteral("t/ping.mp3"),
                     QStringLiteral("t/pong.mp3"),
                     QStringLiteral("t/self.mp3"),
                     lineFeed};
    QStringList expected = once + once;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(trackPaths(), expected);
    EXPECT_EQ(moves, expected.size());
    for (const TrackRecord& record : bank.arrangedObjects()) {
        // The very same bytes come back, and the unreadable files carry the default tags.
        struct stat info {};
        EXPECT_EQ(::lstat(nativePath(record.value(TrackKey::Path)).constData(), &info), 0)
            << record.value(TrackKey::Path).toStdString();
        EXPECT_EQ(record.value(TrackKey::Title), QStringLiteral("Unknown"));
    }
}

TEST_F(DropFaults, FoldersBeyondThePathLengthAreSkippedWithoutHarm)
{
    // Built by descriptor, one level at a time: no path names the bottom.
    int fd = ::open(nativePath(root).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const int levels = 1000;
    const QByteArray name = "level-with-a-long-name";
    int listable = 0; // levels whose folder path the system still takes
    qsizetype length = root.size();
    for (int level = 0; level < levels; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        length += name.size() + 1;
        const int file = ::openat(fd, "x.mp3", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        listable += length < PATH_MAX;
    }
    ::close(fd);

    const qint64 ms = drop(intake, {QString::fromLatin1(name)});
    // The folders that can be listed by their path give their track, deepest first (a '/'
    // sorts before 'x'); the folders below them are passed over like unreadable ones. (Whether
    // the last one fits may depend on a trailing slash.)
    const int count = int(bank.count());
    EXPECT_GE(count, listable - 1);
    EXPECT_LE(count, listable);
    EXPECT_GT(listable, 100);
    EXPECT_LT(listable, levels);
    const QStringList paths = trackPaths();
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(paths[i].size(), (count - i) * (name.size() + 1) + 5);
    std::printf("%d levels deep: %d folders within the path length, %lld ms\n", levels, listable,
                static_cast<long long>(ms));
}

TEST_F(DropFaults, FilesAndFoldersDeletedWhileTheDropReadsThem)
{
    Id3Spec tagged{{{"TIT2", QStringLiteral("Kept")}}, {}};
    for (const char* name : {"f/1 kept.mp3", "f/2 gone.mp3", "f/3 kept.mp3", "f/4 gone.mp3",
                             "f/sub/5 kept.mp3", "f/vanishing/6.mp3", "f/vanishing/deeper/7.mp3"})
        ASSERT_TRUE(writeMp3(path(QString::fromUtf8(name)), tagged));
    // Once f is listed, its sub-folder "vanishing" goes before the drop can list it.
    WatchedFiles watched;
    bool first = true;
    watched.listed = [this, &first](const QString&) {
        if (std::exchange(first, false))
            removeAll(path(QStringLiteral("f/vanishing")));
    };
    DeletingTags deleting;
    DropIntake racing(bank, bus, pics, &view, watched, deleting);
    drop(racing, {QStringLiteral("f"), QStringLiteral("gone-before.mp3")});

    // Collected files still become tracks: those deleted before their tags were read carry
    // the defaults; the folder that went before it was listed, and the missing item, add nothing.
    QStringList titles;
    for (const TrackRecord& record : bank.arrangedObjects())
        titles << record.value(TrackKey::Title);
    EXPECT_EQ(trackPaths(),
              (QStringList{QStringLiteral("f/1 kept.mp3"), QStringLiteral("f/2 gone.mp3"),
                           QStringLiteral("f/3 kept.mp3"), QStringLiteral("f/4 gone.mp3"),
                           QStringLiteral("f/sub/5 kept.mp3")}));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Kept"), QStringLiteral("Unknown"),
                                   QStringLiteral("Kept"), QStringLiteral("Unknown"),
                                   QStringLiteral("Kept")}));
    EXPECT_EQ(bank.selectionIndex(), Index(0));
}

TEST_F(DropFaults, FilesDeletedByAnotherThreadWhileTheirTagsAreRead)
{
    // Tagged files that another program deletes, last first, while the drop reads them.
    const QString model = path(QStringLiteral("model.mp3"));
    ASSERT_TRUE(writeMp3(model, {{{"TIT2", QStringLiteral("Kept")}}, {}}));
    const QByteArray bytes = readBytes(model);
    const int count = 2000;
    QStringList all;
    for (int i = 0; i < count; ++i) {
        all << path(QStringLiteral("r/%1/%2.mp3")
                        .arg(i / 100, 2, 10, QLatin1Char('0'))
                        .arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(writeBytes(all.back(), bytes));
    }
    std::atomic<bool> listed{false};
    WatchedFiles watched;
    watched.listed = [&listed](const QString&) { listed = true; };
    DropIntake racing(bank, bus, pics, &view, watched, tags);
    std::thread remover([&] {
        while (!listed) {
        }
        for (qsizetype i = all.size() - 1; i >= 0; --i)
            ::unlink(nativePath(all[i]).constData());
    });
    drop(racing, {QStringLiteral("r")});
    remover.join();

    // Each file listed is a track, with its tags or, once deleted, the defaults; never a mix.
    const QStringList paths = trackPaths();
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_LE(paths.size(), count);
    int kept = 0, unknown = 0;
    for (const TrackRecord& record : bank.arrangedObjects()) {
        const QString title = record.value(TrackKey::Title);
        kept += title == u"Kept";
        unknown += title == u"Unknown";
        EXPECT_EQ(record.value(TrackKey::Artist), QStringLiteral("Unknown"));
    }
    EXPECT_EQ(kept + unknown, int(bank.count()));
    EXPECT_EQ(moves, int(bank.count()));
    std::printf("%lld of %d files collected: %d read with their tags, %d already deleted\n",
                static_cast<long long>(bank.count()), count, kept, unknown);
}

TEST_F(DropFaults, AHundredThousandFiles)
{
    const int count = 100000;
    QElapsedTimer clock;
    clock.start();
    // Empty files: the tag library finds nothing in them, so every track takes the defaults.
    for (int i = 0; i < count; ++i) {
        if (i % 1000 == 0) {
            ASSERT_TRUE(
                makeFolder(path(QStringLiteral("lib/%1").arg(i / 1000, 3, 10, QLatin1Char('0')))));
        }
        const QByteArray name = nativePath(path(QStringLiteral("lib/%1/%2.mp3")
                                                    .arg(i / 1000, 3, 10, QLatin1Char('0'))
                                                    .arg(i, 6, 10, QLatin1Char('0'))));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const qint64 made = clock.elapsed();

    const qint64 ms = drop(intake, {QStringLiteral("lib")});
    ASSERT_EQ(bank.count(), Index(count));
    EXPECT_EQ(moves, count);
    const QStringList paths = trackPaths();
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(paths.front(), QStringLiteral("lib/000/000000.mp3"));
    EXPECT_EQ(paths.back(), QStringLiteral("lib/099/099999.mp3"));
    std::printf("%d files made in %lld ms; the drop held the interface thread %lld ms\n", count,
                static_cast<long long>(made), static_cast<long long>(ms));
}
