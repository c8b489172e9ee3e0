// Track lengths from the files' headers: every format the player takes, through TagLib; the
// drop notes them as it reads the tags, and the length reader finds those of rows that came
// in without one, off the interface thread.
#include "TagFixtures.h"
#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "editing/DropIntake.h"
#include "editing/LengthReader.h"
#include "editing/PosixDropFileSystem.h"
#include "linux/TagLibMetadataSource.h"
#include "support/AudioFixtures.h"
#include "support/FakeDesktop.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {
TEST(TrackLength, EveryFormatTellsItsLengthFromTheHeaders)
{
    QTemporaryDir dir;
    TagLibMetadataSource source;
    const struct {
        const char* name;
        double seconds;
        int rate;
    } cases[] = {
        {"a.mp3", 3.5, 44100}, {"a.m4a", 3.5, 44100},  {"a.wav", 3.5, 44100},
        {"a.aiff", 3.5, 44100}, {"a.flac", 3.5, 44100}, {"a.ogg", 3.5, 44100},
        {"a.opus", 3.5, 48000}, {"a.wv", 3.5, 44100},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ToneSpec spec;
        spec.seconds = c.seconds;
        spec.sampleRate = c.rate;
        ASSERT_TRUE(makeTone(path, spec)) << c.name;
        const std::int64_t length = source.read(path, false).lengthMicroseconds;
        EXPECT_NEAR(double(length), c.seconds * 1e6, 60'000) << c.name;
    }
    // Not audio at all, and no file: unknown, never an error.
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    ASSERT_TRUE(writeBytes(junk, QByteArray(4096, 'x')));
    EXPECT_EQ(source.read(junk, false).lengthMicroseconds, -1);
    EXPECT_EQ(source.read(dir.filePath(QStringLiteral("gone.flac")), false).lengthMicroseconds,
              -1);
}

// Lengths by path, read on whichever thread asks, counted; a gate holds the reads back.
class CountingSource : public MetadataSource {
public:
    Tags read(const QString& path, bool) const override
    {
        while (held.load())
            QThread::msleep(1);
        threads.fetch_add(QThread::currentThread() == mainThread ? 0 : 1);
        ++reads;
        Tags tags;
        tags.lengthMicroseconds = path.endsWith(u"unknown") ? -1 : path.size() * 1'000'000;
        return tags;
    }
    QThread* mainThread = QThread::currentThread();
    mutable std::atomic<int> reads{0}, threads{0};
    std::atomic<bool> held{false};
};

TrackRecord track(const QString& path)
{
    return makeTrackRecord(path, {}, {}, {});
}

TEST(LengthReader, FindsTheLengthsOfRowsThatCameWithoutOneOffTheInterfaceThread)
{
    AlbumList bank;
    CountingSource source;
    LengthReader reader(bank, source);
    QSignalSpy changed(&bank, &QAbstractItemModel::dataChanged);
    bank.setLength(QStringLiteral("/known"), 5'000'000); // a drop noted this one
    bank.addObjects({track(QStringLiteral("/a")), track(QStringLiteral("/known")),
                     track(QStringLiteral("/unknown"))});
    bank.addObject(track(QStringLiteral("/abc")));
    reader.waitForIdle();
    EXPECT_EQ(source.reads.load(), 3) << "once per row without a length, in one job";
    EXPECT_EQ(source.threads.load(), 3);
    EXPECT_EQ(bank.length(QStringLiteral("/a")), 2'000'000);
    EXPECT_EQ(bank.length(QStringLiteral("/unknown")), -1);
    EXPECT_EQ(bank.data(bank.index(3, AlbumList::LengthColumn), Qt::DisplayRole),
              QStringLiteral("0:04"));
    EXPECT_EQ(bank.data(bank.index(2, AlbumList::LengthColumn), Qt::DisplayRole), QString());
    for (const QList<QVariant>& signal : changed)
        EXPECT_EQ(signal[0].toModelIndex().column(), AlbumList::LengthColumn);
}

TEST(LengthReader, LengthsOfAnAlbumThatWentAreDropped)
{
    AlbumList bank;
    CountingSource source;
    LengthReader reader(bank, source);
    source.held = true;
    bank.addObjects({track(QStringLiteral("/a")), track(QStringLiteral("/b"))});
    QCoreApplication::sendPostedEvents(); // the job starts, and waits at the gate
    bank.removeObjects(bank.arrangedObjects());
    bank.addObject(track(QStringLiteral("/c")));
    source.held = false;
    reader.waitForIdle();
    EXPECT_EQ(bank.length(QStringLiteral("/a")), std::nullopt);
    EXPECT_EQ(bank.length(QStringLiteral("/b")), std::nullopt);
    EXPECT_EQ(bank.length(QStringLiteral("/c")), 2'000'000);
    EXPECT_LE(source.reads.load(), 2) << "the old job stops after the file it reads";
}

TEST(LengthReader, ADropNotesItsOwnLengthsAndNothingIsReadTwice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("f")));
    ToneSpec spec;
    spec.seconds = 2.0;
    ASSERT_TRUE(makeTone(dir.filePath(QStringLiteral("f/1.flac")), spec));
    spec.seconds = 61.0;
    spec.channels = 1;
    spec.sampleRate = 8000;
    ASSERT_TRUE(makeTone(dir.filePath(QStringLiteral("f/2.wav")), spec));
    AlbumList bank;
    EventBus bus;
    FakeCoverView pics;
    PosixDropFileSystem files;
    TagLibMetadataSource tags;
    CountingSource counted;
    LengthReader reader(bank, counted);
    DropIntake intake(bank, bus, pics, nullptr, files, tags);
    ASSERT_TRUE(intake.performDragOperation({dir.filePath(QStringLiteral("f"))}));
    reader.waitForIdle();
    EXPECT_EQ(counted.reads.load(), 0);
    auto shown = [&](int row) {
        return bank.data(bank.index(row, AlbumList::LengthColumn), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(shown(0), QStringLiteral("0:02"));
    EXPECT_EQ(shown(1), QStringLiteral("1:01"));
}
} // namespace
