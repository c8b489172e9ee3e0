// The drop's ordered work queue alone, over files and tags in memory: results come back in the
// order the items were added however the workers finish, a failed read is an item like the
// others, and a queue with nothing in it lets its workers go.
#include "editing/DropLoadQueue.h"

#include "core/TrackRecord.h"
#include "support/FakeDesktop.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <tuple>

namespace {
// The files the fakes below were asked for, in order, from any thread.
class ReadLog {
public:
    void note(const QString& path)
    {
        std::lock_guard lock(mutex_);
        paths_.append(path);
        changed_.notify_all();
    }
    void waitFor(const QString& path)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return paths_.contains(path); });
    }
    QStringList paths() const
    {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList paths_;
};

class MemoryFiles : public DropFileSystem {
public:
    std::optional<QString> resolve(const QString& path) const override { return path; }
    bool isDirectory(const QString& path) const override { return folders.contains(path); }
    std::optional<QList<Entry>> readDirectory(const QString& path) const override
    {
        const auto found = folders.constFind(path);
        if (found == folders.constEnd())
            return std::nullopt;
        QList<Entry> entries;
        for (const QString& name : *found)
            entries.append({name, false});
        return entries;
    }
    std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes) const override
    {
        log->note(path);
        const auto found = contents.constFind(path);
        if (found == contents.constEnd() || (maxBytes >= 0 && found->size() > maxBytes))
            return std::nullopt;
        return *found;
    }
    bool isFile(const QString& path) const override { return contents.contains(path); }

    QHash<QString, QStringList> folders; // folder -> names
    QHash<QString, QByteArray> contents;
    ReadLog* log = nullptr;
};

// Tags whose title is the file's name, but for "missing.flac", which has none. A read of a
// file in holdUntil waits until the other file named there has been read, so that results come
// in out of order.
class SlowTags : public MetadataSource {
public:
    Tags read(const QString& path, bool, bool) const override
    {
        if (const auto held = holdUntil.constFind(path); held != holdUntil.constEnd())
            log->waitFor(*held);
        log->note(path);
        if (path.endsWith(u"missing.flac"))
            return {};
        Tags tags;
        tags.items.append({CommonKey::Title, path.mid(path.lastIndexOf(u'/') + 1)});
        if (artwork.contains(path))
            tags.artwork = QByteArray("not a picture");
        return tags;
    }

    QHash<QString, QString> holdUntil; // path -> the path read first
    QSet<QString> artwork;
    ReadLog* log = nullptr;
};

QByteArray png(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

class DropQueue : public ::testing::Test {
protected:
    DropQueue()
    {
        files.log = &log;
        tags.log = &log;
    }
    ~DropQueue() override { stopWorkers(); }

    void startWorkers(int count)
    {
        for (int i = 0; i < count; ++i)
            workers.emplace_back([this] {
                while (queue.work()) {
                }
            });
    }
    void stopWorkers()
    {
        queue.close();
        for (std::thread& worker : workers)
            worker.join();
        workers.clear();
    }
    QString title(qsizetype i) { return queue.take(i).record.value(TrackKey::Title); }

    ReadLog log;
    MemoryFiles files;
    SlowTags tags;
    FakeCoverView pics;
    TrackMetadataReader reader{tags, pics};
    DropLoadQueue queue{reader, files, 0};
    std::vector<std::thread> workers;
};

TEST_F(DropQueue, ResultsComeInTheOrderOfTheItemsHoweverTheReadsFinish)
{
    // The first file is read last of all; the interface thread takes it first regardless.
    tags.holdUntil.insert(QStringLiteral("/m/1.flac"), QStringLiteral("/m/3.flac"));
    startWorkers(2);
    for (const char* path : {"/m/1.flac", "/m/2.flac", "/m/3.flac"})
        queue.add({QString::fromUtf8(path)});
    queue.close();
    EXPECT_EQ(title(0), u"1.flac");
    EXPECT_EQ(title(1), u"2.flac");
    EXPECT_EQ(title(2), u"3.flac");
    EXPECT_LT(log.paths().indexOf(u"/m/3.flac"), log.paths().indexOf(u"/m/1.flac"));
}

TEST_F(DropQueue, TheInterfaceThreadReadsAloneSheetsFirst)
{
    // No worker: each take loads what is unclaimed, the sheets before the audio files, since
    // every file's tracks wait for the sheets.
    files.contents.insert(QStringLiteral("/r/a.cue"), "FILE \"a.flac\" WAVE\n"
                                                      "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    files.contents.insert(QStringLiteral("/r/a.flac"), {});
    queue.add({QStringLiteral("/r/a.flac")});
    queue.add({QStringLiteral("/r/a.cue"), true});
    queue.close();
    EXPECT_EQ(title(0), u"a.flac");
    const DropLoadQueue::Sheet& sheet = queue.takeSheet(1);
    ASSERT_TRUE(sheet.sheet);
    ASSERT_EQ(sheet.files.size(), 1);
    EXPECT_EQ(sheet.files.front().second, u"/r/a.flac");
    EXPECT_EQ(log.paths(), (QStringList{QStringLiteral("/r/a.cue"), QStringLiteral("/r/a.flac")}));
}

TEST_F(DropQueue, TracksAreBuiltFromTheClaimingSheetWhetherReadBeforeTheClaimsOrAfter)
{
    // Two rips, read on this thread alone: the first file before the claims are known, the
    // second after them, so that both ways of building are taken.
    for (const char* rip : {"a", "b"}) {
        files.contents.insert(QStringLiteral("/r/%1.flac").arg(QLatin1String(rip)), {});
        files.contents.insert(QStringLiteral("/r/%1.cue").arg(QLatin1String(rip)),
                              QStringLiteral("FILE \"%1.flac\" WAVE\n  TRACK 01 AUDIO\n"
                                             "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                                             "    INDEX 01 00:00:10\n")
                                  .arg(QLatin1String(rip))
                                  .toUtf8());
    }
    queue.add({QStringLiteral("/r/a.cue"), true});
    queue.add({QStringLiteral("/r/a.flac")});
    queue.add({QStringLiteral("/r/b.cue"), true});
    queue.add({QStringLiteral("/r/b.flac")});
    queue.add({QStringLiteral("/r/plain.flac")});
    EXPECT_EQ(queue.takeSheet(0).files.size(), 1);
    EXPECT_EQ(queue.takeSheet(2).files.size(), 1);
    ASSERT_TRUE(queue.work(false));
    EXPECT_EQ(log.paths().back(), u"/r/a.flac");
    queue.buildTracks(
        {{3, 2, QStringLiteral("b.flac")}, {1, 0, QStringLiteral("a.flac")}, {4, -1, {}}});
    queue.close();
    for (const auto& [item, file, count] :
         {std::tuple{3, u"/r/b.flac", 2}, {1, u"/r/a.flac", 2}, {4, u"/r/plain.flac", 1}}) {
        const TrackRecords tracks = queue.takeTracks(item).first;
        ASSERT_EQ(tracks.size(), count) << item;
        for (const TrackRecord& track : tracks)
            EXPECT_EQ(track.value(TrackKey::Path), file);
        EXPECT_EQ(tracks.front().contains(TrackKey::Start), count == 2);
    }
}

TEST_F(DropQueue, AFailedItemTakesItsPlaceAmongTheOthers)
{
    startWorkers(2);
    files.contents.insert(QStringLiteral("/r/bad.cue"), "not a sheet");
    queue.add({QStringLiteral("/r/a.flac")});
    queue.add({QStringLiteral("/r/bad.cue"), true});
    queue.add({QStringLiteral("/r/gone.cue"), true});
    queue.add({QStringLiteral("/r/missing.flac")});
    queue.add({QStringLiteral("/r/z.flac")});
    queue.close();
    EXPECT_EQ(title(0), u"a.flac");
    EXPECT_FALSE(queue.takeSheet(1).sheet);
    EXPECT_FALSE(queue.takeSheet(2).sheet);
    EXPECT_TRUE(queue.takeSheet(2).files.isEmpty());
    const TrackRecord missing = queue.take(3).record;
    EXPECT_EQ(missing.value(TrackKey::Path), u"/r/missing.flac");
    EXPECT_EQ(missing.value(TrackKey::Title), UnknownTag);
    EXPECT_EQ(title(4), u"z.flac");
}

TEST_F(DropQueue, AnEmptyQueueLetsItsWorkersGo)
{
    startWorkers(2);
    stopWorkers(); // joins: a worker still waiting would hang here
    EXPECT_EQ(queue.size(), 0);
    EXPECT_FALSE(queue.takeCover());
}

TEST_F(DropQueue, AWorkerDecodesTheFolderCoverUnlessArtworkCameFirst)
{
    files.folders.insert(QStringLiteral("/c/"),
                         {QStringLiteral("Folder.png"), QStringLiteral("cover.png")});
    files.contents.insert(QStringLiteral("/c/cover.png"), png(4));
    startWorkers(1);
    queue.add({QStringLiteral("/c/a.flac")});
    queue.searchCover({{}, {QStringLiteral("/c/")}});
    queue.close();
    title(0);
    const std::optional<QImage> cover = queue.takeCover();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->size(), QSize(4, 4));

    DropLoadQueue second(reader, files, 0);
    tags.artwork.insert(QStringLiteral("/c/b.flac"));
    second.add({QStringLiteral("/c/b.flac")});
    second.searchCover({{}, {QStringLiteral("/c/")}});
    second.close();
    EXPECT_TRUE(second.take(0).hasArtwork);
    std::thread worker([&] {
        while (second.work()) {
        }
    });
    EXPECT_FALSE(second.takeCover());
    worker.join();
}
} // namespace
