// Track lengths from the files' headers: every format the player takes, through TagLib; the
// length reader finds those of the rows that come in, off the interface thread.
#include "core/AlbumList.h"
#include "editing/LengthReader.h"
#include "linux/TagLibMetadataSource.h"
#include "support/AudioFixtures.h"
#include "support/DropRig.h"
#include "support/TagFixtures.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// Compares the lengths TagLib finds in generated tones with the lengths asked for, then tests the
// reader that fills in lengths for an album's rows. LengthReader notices rows added to an
// AlbumList, asks a MetadataSource for each file's length away from the interface thread, and
// stores the answers in the list, which redraws the rows. CountingSource replaces real files with
// lengths derived from the path and can block its reads, so tests can change the album in the
// middle of a job. Tests call waitForIdle before they look at results.
TEST(TrackLength, EveryFormatTellsItsLengthFromTheHeaders)
{
    QTemporaryDir dir;
    TagLibMetadataSource source;
    // Opus is always decoded at 48000 Hz, hence its different rate.
    const struct {
        const char* name;
        double seconds;
        int rate;
    } cases[] = {
        {"a.mp3", 3.5, 44100},  {"a.m4a", 3.5, 44100},  {"a.wav", 3.5, 44100},
        {"a.aiff", 3.5, 44100}, {"a.flac", 3.5, 44100}, {"a.ogg", 3.5, 44100},
        {"a.opus", 3.5, 48000}, {"a.wv", 3.5, 44100},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ToneSpec spec;
        spec.seconds = c.seconds;
        spec.sampleRate = c.rate;
        ASSERT_TRUE(makeTone(path, spec)) << c.name;
        const std::int64_t length = source.length(path);
        // Lengths are in microseconds, so 3.5 s is 3,500,000, give or take 60 ms. The margin
        // allows for codecs that store whole frames or padding: an MP3 frame of 1152 samples at
        // 44100 Hz lasts about 26 ms.
        EXPECT_NEAR(double(length), c.seconds * 1e6, 60'000) << c.name;
    }
    // Not audio at all, and no file: unknown, never an error.
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    ASSERT_TRUE(writeBytes(junk, QByteArray(4096, 'x')));
    EXPECT_EQ(source.length(junk), -1);
    EXPECT_EQ(source.length(dir.filePath(QStringLiteral("gone.flac"))), -1);
}

// Lengths by path, read on whichever thread asks, counted; a gate holds the reads back.
class CountingSource : public MetadataSource {
public:
    Tags read(const QString&, bool, bool) const override { return {}; }
    // Each character of the path counts as one second, so /a lasts 2 s, /abc 4 s and /known 6 s. A
    // read is counted only after the gate lets it through.
    std::int64_t length(const QString& path) const override
    {
        while (held.load())
            QThread::msleep(1);
        threads.fetch_add(QThread::currentThread() == mainThread ? 0 : 1);
        ++reads;
        return path.endsWith(u"unknown") ? -1 : path.size() * 1'000'000;
    }
    // Taken when the object is built, so it has to be built on the interface thread for the thread
    // count to mean anything.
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
    // Declared after the bank and the source it refers to, so it is destroyed before them.
    LengthReader reader(bank, source);
    bank.addObject(track(QStringLiteral("/known")));
    reader.waitForIdle();
    ASSERT_EQ(source.reads.load(), 1);
    // Attached only after the first length has arrived, so the signals for row 0 are not among
    // those counted.
    QSignalSpy changed(&bank, &QAbstractItemModel::dataChanged);
    // Rows 1 to 5; /a twice, as two parts of one file are.
    bank.addObjects({track(QStringLiteral("/a")), track(QStringLiteral("/known")),
                     track(QStringLiteral("/unknown"))});
    bank.addObject(track(QStringLiteral("/abc")));
    bank.addObject(track(QStringLiteral("/a")));
    reader.waitForIdle();
    // One read for /known earlier, then one each for /a, /unknown and /abc. The second /a and the
    // second /known cost nothing.
    EXPECT_EQ(source.reads.load(), 4) << "once per file not read before, in one job";
    EXPECT_EQ(source.threads.load(), 4);
    EXPECT_EQ(bank.length(QStringLiteral("/a")), 2'000'000);
    EXPECT_EQ(bank.length(QStringLiteral("/unknown")), -1);
    auto shown = [&](int row) {
        return bank.data(bank.index(row, AlbumList::LengthColumn), Qt::DisplayRole).toString();
    };
    // Row 2 is the second /known: it shows its 6 s from the length already stored, which is why it
    // is missing from the redrawn rows below. An unknown length shows as empty text.
    EXPECT_EQ(shown(2), QStringLiteral("0:06"));
    EXPECT_EQ(shown(3), QString());
    EXPECT_EQ(shown(4), QStringLiteral("0:04"));
    // Each row whose length came is redrawn, both parts of /a too; nothing but lengths.
    QSet<int> rows;
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal[0].toModelIndex().column(), AlbumList::LengthColumn);
        rows.insert(signal[0].toModelIndex().row());
    }
    EXPECT_EQ(rows, (QSet<int>{1, 3, 4, 5}));
}

// A launch holds the reading back; what came in meanwhile is read once it lets go.
TEST(LengthReader, RowsThatCameWhileHeldAreReadOnRelease)
{
    AlbumList bank;
    CountingSource source;
    LengthReader reader(bank, source);
    reader.hold();
    bank.addObjects({track(QStringLiteral("/a")), track(QStringLiteral("/b"))});
    // Returns although rows are waiting: a held reader counts as idle.
    reader.waitForIdle();
    EXPECT_EQ(source.reads.load(), 0);
    bank.addObject(track(QStringLiteral("/abc")));
    reader.release();
    reader.waitForIdle();
    EXPECT_EQ(source.reads.load(), 3);
    EXPECT_EQ(bank.length(QStringLiteral("/abc")), 4'000'000);
}

TEST(LengthReader, LengthsOfAnAlbumThatWentAreDropped)
{
    AlbumList bank;
    CountingSource source;
    LengthReader reader(bank, source);
    // Closed before the rows are added, so the job is stuck on its first file while the album is
    // replaced.
    source.held = true;
    bank.addObjects({track(QStringLiteral("/a")), track(QStringLiteral("/b"))});
    QCoreApplication::sendPostedEvents(); // the job starts, and waits at the gate
    bank.removeObjects(bank.arrangedObjects());
    bank.addObject(track(QStringLiteral("/c")));
    source.held = false;
    reader.waitForIdle();
    // No value means the list holds no length for the path, unlike -1, which means the file was
    // read and its length is unknown.
    EXPECT_EQ(bank.length(QStringLiteral("/a")), std::nullopt);
    EXPECT_EQ(bank.length(QStringLiteral("/b")), std::nullopt);
    EXPECT_EQ(bank.length(QStringLiteral("/c")), 2'000'000);
    // At most the file being read when the rows went, plus /c.
    EXPECT_LE(source.reads.load(), 2) << "the old job stops after the file it reads";
}

TEST(LengthReader, ADropsTracksGetTheirLengthsAfterIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("f")));
    ToneSpec spec;
    spec.seconds = 2.0;
    ASSERT_TRUE(makeTone(dir.filePath(QStringLiteral("f/1.flac")), spec));
    spec.seconds = 61.0;
    // One channel at 8000 Hz keeps the long tone small, at 488,000 samples. Its 61 seconds check
    // that the display carries into minutes.
    spec.channels = 1;
    spec.sampleRate = 8000;
    ASSERT_TRUE(makeTone(dir.filePath(QStringLiteral("f/2.wav")), spec));
    DropRig album;
    LengthReader reader(album.bank, album.tags);
    ASSERT_TRUE(album.intake.performDragOperation({dir.filePath(QStringLiteral("f"))}));
    reader.waitForIdle();
    auto shown = [&](int row) {
        return album.bank.data(album.bank.index(row, AlbumList::LengthColumn), Qt::DisplayRole)
            .toString();
    };
    EXPECT_EQ(shown(0), QStringLiteral("0:02"));
    EXPECT_EQ(shown(1), QStringLiteral("1:01"));
}
} // namespace
