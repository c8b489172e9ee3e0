/*
 * Checks that a save either puts the new content in place with the old file's mode, or fails with
 * a reason, leaving the earlier file as it was and no extra file beside it. Ordinary cases use a
 * temporary directory. A full or read-only disk is made by mounting a small tmpfs, which needs
 * root, so those tests skip themselves without it.
 */
#include "documents/AlbumDocument.h"
#include "documents/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only put; the
    // calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A small tmpfs of its own for the life of a test: it can be filled, or made read-only.
// Mounting needs root; tests skip without it.
class SmallDisk {
public:
    explicit SmallDisk(const char* size)
    {
        const QByteArray options = QByteArray("size=") + size;
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(),
                                               "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        // Unmounting must come before dir_ is destroyed, which happens after this body, because a
        // directory cannot be removed while it is a mount point. MNT_DETACH also works while a
        // file on the disk is still open.
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString file(const QString& name) const { return dir_.filePath(name); }
    bool makeReadOnly() const
    {
        return ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    QStringList entries() const
    {
        // Hidden and system entries count too, so a leftover temporary file with a leading dot
        // would show up.
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

TrackRecords tracks(int count, int tagLength = 10)
{
    TrackRecords records;
    for (int i = 0; i < count; ++i)
        records << makeTrackRecord(QStringLiteral("/music/%1.mp3").arg(i), QString(tagLength, u't'),
                                   QStringLiteral("a"), QStringLiteral("b"));
    return records;
}
} // namespace

TEST(AtomicWrite, ReplacesTheFileAndKeepsItsMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.album"));
    put(path, "old");
    ::chmod(QFile::encodeName(path).constData(), 0640);
    EXPECT_EQ(writeFileAtomically(path, "new content"), QString());
    EXPECT_EQ(contentOf(path), "new content");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must be those of the
    // file that was replaced.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Running as root ignores permission bits, so "a folder where the file cannot be created" is
// one that is a file.
TEST(AtomicWrite, FolderThatCannotHoldTheFile)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    put(notAFolder, "x");
    const DocumentFailure failure =
        writeAlbumDocument(notAFolder + QStringLiteral("/doc.album"), tracks(1));
    EXPECT_STREQ(failure.reason, "The file “%1” could not be written.");
    EXPECT_FALSE(failure.detail.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    EXPECT_TRUE(writeAlbumDocument(dir.path(), tracks(1))) << "the target is a folder";
}

TEST(AtomicWrite, ReadOnlyFileSystemLeavesTheEarlierFile)
{
    SmallDisk disk("1m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const QString path = disk.file(QStringLiteral("doc.album"));
    ASSERT_FALSE(writeAlbumDocument(path, tracks(2)));
    const QByteArray before = contentOf(path);
    ASSERT_TRUE(disk.makeReadOnly());

    const DocumentFailure failure = writeAlbumDocument(path, tracks(3));
    EXPECT_TRUE(failure);
    EXPECT_EQ(contentOf(path), before);
    EXPECT_EQ(readAlbumDocument(path).records, tracks(2));
}

TEST(AtomicWrite, FullFileSystemLeavesTheEarlierFileAndNoLeftovers)
{
    SmallDisk disk("64k");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const QString path = disk.file(QStringLiteral("doc.album"));
    ASSERT_FALSE(writeAlbumDocument(path, tracks(20)));
    const QByteArray before = contentOf(path);

    // The titles alone take 200 * 400 = 80,000 bytes, more than the disk's 65,536, while the 20
    // short records written before do fit.
    const DocumentFailure failure = writeAlbumDocument(path, tracks(200, 400));
    EXPECT_STREQ(failure.reason, "The file “%1” could not be written.");
    // The detail is the system's own wording, which depends on the locale, so it is compared with
    // strerror and not with fixed text.
    EXPECT_EQ(failure.detail, QString::fromLocal8Bit(strerror(ENOSPC)));
    EXPECT_EQ(contentOf(path), before);
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("doc.album")});
}
