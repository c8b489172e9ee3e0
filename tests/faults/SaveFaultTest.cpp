// Saving under faults: a child killed at random moments while it saves, a full file system,
// a read-only file system and a read-only folder. The document at the path always opens as a
// whole album, and an album counts as saved only once it is written.
#include "SaverAlbum.h"
#include "app/AppDelegate.h"
#include "core/AlbumList.h"
#include "documents/AlbumDocument.h"
#include "support/FakeDesktop.h"
#include "support/Sanitizers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// The generation the document at the path holds, or -1 (with a failure) when it is not one
// whole generation.
long wholeGeneration(const QString& path)
{
    const DocumentContent content = readAlbumDocument(path);
    EXPECT_FALSE(content.failure) << content.failure.reason;
    if (content.failure || content.records.isEmpty())
        return -1;
    const long g = content.records.front().value(TrackKey::Title).toLong();
    EXPECT_EQ(content.records, saverGeneration(g)) << "a mixture or a cut-off album";
    return content.records == saverGeneration(g) ? g : -1;
}

} // namespace

TEST(SaveFaults, KilledWhileSavingTheDocumentIsTheOldOrTheNewAlbum)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.album"));
    ASSERT_FALSE(writeAlbumDocument(path, saverGeneration(1)));
    long onDisk = 1;

    std::mt19937 random(20261214);
    // A save takes some milliseconds, most of it waiting for the disk.
    std::uniform_int_distribution<int> delayUs(0, 30000);
#ifdef PLATTERLY_ASAN
    const int rounds = 120; // a sanitized child takes half a second to start
#else
    const int rounds = 250;
#endif
    int roundsWithSaves = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QProcess saver;
        saver.setProcessChannelMode(QProcess::SeparateChannels);
        saver.start(QStringLiteral(ALBUM_SAVER), {path});
        ASSERT_TRUE(saver.waitForStarted(10000));
        QByteArray output;
        while (!output.contains("ready\n") && saver.waitForReadyRead(10000))
            output += saver.readAllStandardOutput();
        ASSERT_TRUE(output.contains("ready\n")) << "the saver could not open the document";
        ::usleep(useconds_t(delayUs(random)));
        saver.kill(); // SIGKILL, wherever it is
        ASSERT_TRUE(saver.waitForFinished(10000));
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit) << "the saver stopped by itself";

        // The last save the child counted as done.
        long reported = onDisk;
        output += saver.readAllStandardOutput();
        const QList<QByteArray> lines = output.split('\n');
        for (const QByteArray& line : lines)
            if (line.startsWith("saved "))
                reported = line.mid(6).toLong();
        roundsWithSaves += reported > onDisk;

        const long now = wholeGeneration(path);
        ASSERT_GE(now, 0);
        // Never older than what was reported saved; at most the one save under way beyond it.
        EXPECT_GE(now, reported) << "an album was reported saved that is not in the file";
        EXPECT_LE(now, reported + 1);
        onDisk = now;
    }
    // The kills land while the child saves, many of them after a save or more.
    EXPECT_GT(roundsWithSaves, rounds / 5);

    // Whatever the kills left behind does not hinder the next save.
    const QStringList left = entriesOf(dir.path());
    std::printf("%d rounds, %d with saves; files left in the folder: %lld\n", rounds,
                roundsWithSaves, static_cast<long long>(left.size()));
    ASSERT_FALSE(writeAlbumDocument(path, saverGeneration(onDisk + 1)));
    EXPECT_EQ(wholeGeneration(path), onDisk + 1);
    EXPECT_TRUE(left.contains(QStringLiteral("doc.album")));
    // A kill can still fall between naming the new content and renaming it; that is all. On a
    // busy machine the saver is preempted there more often, hence the margin.
    EXPECT_LE(left.size(), 1 + rounds / 10)
        << "temporary files pile up: " << left.join(u' ').toStdString();
}

namespace {

// A folder on a file system of its own, mounted for one test: a small tmpfs that can be
// filled, made read-only, or hold a read-only folder. Needs root; unmounted however the test
// ends.
class Mounted {
public:
    explicit Mounted(const char* size) : native_(QFile::encodeName(dir_.path()))
    {
        const QByteArray options = QByteArray("size=") + size;
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", native_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~Mounted()
    {
        for (auto it = binds_.crbegin(); it != binds_.crend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
        if (mounted_)
            ::umount2(native_.constData(), MNT_DETACH);
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    bool isMounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", native_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // The folder stays as it is, but nothing in it can be created or replaced any more.
    bool makeFolderReadOnly(const QString& folder)
    {
        const QByteArray f = QFile::encodeName(folder);
        if (::mount(f.constData(), f.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        binds_ << f;
        return ::mount(nullptr, f.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    QTemporaryDir dir_;
    QByteArray native_;
    bool mounted_ = false;
    QList<QByteArray> binds_;
};

} // namespace

// Document control on a titled, edited album whose save cannot be written: the album stays
// edited, the user is told, the file keeps the earlier album, and Quit does not quit.
TEST(SaveFaults, SaveThatCannotBeWrittenLeavesTheAlbumEditedAndTheFileAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const struct {
        const char* name;
        std::function<bool(Mounted&, const QString& folder)> fault;
    } rows[] = {
        {"full file system",
         [](Mounted& disk, const QString&) {
             // Fill what the document left free.
             QFile filler(disk.path() + QStringLiteral("/filler"));
             if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                 return false;
             const QByteArray block(4096, 'f');
             while (filler.write(block) == block.size()) {
             }
             return true;
         }},
        {"read-only file system",
         [](Mounted& disk, const QString&) { return disk.makeReadOnly(); }},
        {"read-only folder",
         [](Mounted& disk, const QString& folder) { return disk.makeFolderReadOnly(folder); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Mounted disk("256k");
        ASSERT_TRUE(disk.isMounted());
        const QString folder = disk.path() + QStringLiteral("/albums");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/doc.album");
        ASSERT_FALSE(writeAlbumDocument(path, saverGeneration(4)));
        const QByteArray before = contentOf(path);

        AlbumList bank;
        EventBus bus;
        FakeDesktop fake;
        int quits = 0;
        AppDelegate delegate{bank, bus, fake.desktop, [&quits] { ++quits; }};
        delegate.applicationDidFinishLaunching();
        delegate.show(path);
        ASSERT_EQ(bank.count(), Index(saverGeneration(4).size()));
        // An edit that makes the album larger than what is on disk.
        bank.addObjects(saverGeneration(150));
        bus.post(Events::Move);
        ASSERT_TRUE(fake.window.isDocumentEdited());
        ASSERT_TRUE(row.fault(disk, folder));

        delegate.save();
        const Alert* alert = fake.sheets.alert();
        ASSERT_NE(alert, nullptr) << "the user learns the album was not saved";
        EXPECT_EQ(alert->messageText, QStringLiteral("The album could not be saved."));
        fake.sheets.finish(AlertFirstButtonReturn);
        EXPECT_TRUE(fake.window.isDocumentEdited());
        EXPECT_EQ(delegate.currentAlbumPath().value_or(QString()), path);
        EXPECT_TRUE(fake.icons.setCalls.isEmpty()) << "no icon for a file that was not written";
        EXPECT_EQ(contentOf(path), before);
        EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("doc.album")});

        // Quit, "Save": the save fails again and the application stays with the edits.
        delegate.terminate();
        ASSERT_NE(fake.sheets.alert(), nullptr);
        fake.sheets.finish(AlertFirstButtonReturn); // "Save"
        ASSERT_NE(fake.sheets.alert(), nullptr);
        fake.sheets.finish(AlertFirstButtonReturn);
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(fake.window.isDocumentEdited());
        EXPECT_EQ(contentOf(path), before);
    }
}
