/*
 * Checks that a cover handed over as an image becomes one local file with a URL, and that
 * replaced, cleared and abandoned covers leave no file in the folder. The tests work in a real
 * temporary folder and read the URL once the published signal has come or a time limit has passed.
 * Plain cases use a helper that publishes and waits. The cases about overlapping writes and about
 * failure call publish themselves, because they decide when the event loop may run.
 */
#include "playback/CoverArtFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Hidden files are listed too, so a half-written file under a dot name would count as left behind.
// A folder that does not exist gives an empty list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Publishes and waits for the URL; a publish that changes nothing reports nothing.
QString publish(CoverArtFile& art, const QImage& image)
{
    QSignalSpy spy(&art, &CoverArtFile::published);
    art.publish(image);
    // The spy's wait counts only signals that come after it starts, so one sent from inside
    // publish would be missed and cost the full 5 seconds. An unchanged picture does wait that
    // long, then returns the URL it already had.
    if (spy.isEmpty())
        spy.wait(5000);
    return art.url();
}
} // namespace

TEST(CoverArtFile, OneFileNamedByContentAndNothingLeftBehind)
{
    QTemporaryDir root;
    // Nothing here creates this folder, so the cover file has to make it, and the permissions
    // checked below are the ones it chose.
    const QString folder = root.filePath(QStringLiteral("platterly"));
    {
        CoverArtFile art(folder);
        const QString first = publish(art, filled(64, 64, qRgb(200, 10, 10)));
        ASSERT_FALSE(first.isEmpty());
        const QString path = QUrl(first).toLocalFile();
        EXPECT_TRUE(QUrl(first).isLocalFile());
        EXPECT_EQ(QImage(path).pixel(3, 3), qRgb(200, 10, 10));
        // The mask keeps the read and enter bits of group and others. An empty result means that
        // only the owner can list or enter the folder.
        EXPECT_EQ(QFileInfo(folder).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());

        // The same picture keeps its file and URL.
        EXPECT_EQ(publish(art, filled(64, 64, qRgb(200, 10, 10))), first);
        EXPECT_EQ(filesIn(folder).size(), 1);

        // Another picture gets another name (shells cache by URL); the old file goes.
        const QString second = publish(art, filled(64, 64, qRgb(10, 200, 10)));
        ASSERT_FALSE(second.isEmpty());
        EXPECT_NE(second, first);
        EXPECT_EQ(filesIn(folder), QStringList{QFileInfo(QUrl(second).toLocalFile()).fileName()});

        // No cover: no file.
        EXPECT_TRUE(publish(art, QImage()).isEmpty());
        EXPECT_TRUE(filesIn(folder).isEmpty());

        publish(art, filled(64, 64, qRgb(10, 10, 200)));
        EXPECT_EQ(filesIn(folder).size(), 1);
    }
    // The inner scope ends first, so the cover file is gone while the temporary folder still
    // exists to be looked into.
    EXPECT_TRUE(filesIn(folder).isEmpty()) << "the destructor removes the cover";
}

// Covers change while earlier ones are still being written (a drop, then a document opened).
TEST(CoverArtFile, OnlyTheNewestCoverIsPublishedAndKept)
{
    QTemporaryDir root;
    {
        CoverArtFile art(root.path());
        QSignalSpy spy(&art, &CoverArtFile::published);
        // No event loop runs between the three calls. The largest pictures go first because they
        // take longest to write, so a late finish would show as a second signal or a wrong size.
        art.publish(filled(2000, 2000, qRgb(1, 2, 3)));
        art.publish(filled(1500, 1500, qRgb(4, 5, 6)));
        art.publish(filled(40, 40, qRgb(7, 8, 9)));
        ASSERT_TRUE(spy.wait(5000));
        spy.wait(300); // nothing further may come
        ASSERT_EQ(spy.size(), 1);
        const QString path = QUrl(art.url()).toLocalFile();
        EXPECT_EQ(QImage(path).size(), QSize(40, 40));
        EXPECT_EQ(filesIn(root.path()), QStringList{QFileInfo(path).fileName()});

        // Cleared while a write is under way: the write's file goes too.
        art.publish(filled(2000, 2000, qRgb(1, 1, 1)));
        art.publish(QImage());
        // The first cover was already reported, so this waits for the signal that tells of the
        // change to an empty URL.
        ASSERT_TRUE(spy.wait(5000));
        EXPECT_TRUE(art.url().isEmpty());
        EXPECT_TRUE(filesIn(root.path()).isEmpty());

        // Destroyed while a write is under way.
        art.publish(filled(2000, 2000, qRgb(2, 2, 2)));
    }
    EXPECT_TRUE(filesIn(root.path()).isEmpty());
}

TEST(CoverArtFile, LargeCoversAreScaledDownKeepingTheirShape)
{
    QTemporaryDir root;
    CoverArtFile art(root.path());
    const QString url = publish(art, filled(3000, 1500, qRgb(1, 2, 3)));
    ASSERT_FALSE(url.isEmpty());
    // 3000 by 1500 is two to one: the longer side comes down to the maximum and the shorter one to
    // half of it.
    EXPECT_EQ(QImage(QUrl(url).toLocalFile()).size(),
              QSize(CoverArtFile::MaximumSide, CoverArtFile::MaximumSide / 2));
}

TEST(CoverArtFile, AFolderThatCannotBeMadeGivesNoCover)
{
    QTemporaryDir root;
    // A plain file stands where a parent folder is needed. Unlike permission bits, this stops the
    // folder from being made even when the test runs as root.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CoverArtFile art(root.filePath(QStringLiteral("file/platterly")));
    QSignalSpy spy(&art, &CoverArtFile::published);
    art.publish(filled(8, 8, qRgb(1, 1, 1)));
    // The result is not checked: whether a failure is signalled is left open, and only the empty
    // URL counts.
    spy.wait(1000);
    EXPECT_TRUE(art.url().isEmpty());
}

TEST(CoverArtFile, FilesOfPlayersThatWereKilledAreRemovedByTheNext)
{
    QTemporaryDir root;
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(ended.waitForStarted(5000));
    // Read while the process is known to have started, since QProcess gives 0 once it has
    // finished. Waiting for the end then leaves an id that belonged to a real process and no
    // longer does.
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(5000));
    auto touch = [&root](const QString& name) {
        QFile file(root.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return name;
    };
    touch(QStringLiteral("cover-%1-ab12.png").arg(gone));
    const QString running = touch(QStringLiteral("cover-1-ab12.png")); // init does not end
    const QString other = touch(QStringLiteral("notes.txt"));

    CoverArtFile art(root.path());
    // No event loop runs before this check, so the constructor itself has to do the removal. QDir
    // sorts by name, which puts the cover before the notes.
    EXPECT_EQ(filesIn(root.path()), (QStringList{running, other}));
}
