#include "linux/XdgStateStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray onDisk(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Saves are written on the store's own thread: what was saved last is what a load sees at once,
// what reaches the disk, and what the next session reads.
TEST(XdgStateStore, ALoadSeesTheNewestSaveBeforeAndAfterItIsWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/platterly"));
    const QString name = QStringLiteral("resume");
    {
        XdgStateStore store(folder);
        EXPECT_EQ(store.load(name), std::nullopt);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(store.save(name, QByteArray::number(i)));
        EXPECT_EQ(store.load(name), QByteArray("49"));
        store.waitForIdle();
        EXPECT_EQ(onDisk(folder + QStringLiteral("/resume.json")), QByteArray("49"));
        ASSERT_TRUE(store.save(name, "last"));
    } // the store waits for its writes as it goes
    EXPECT_EQ(XdgStateStore(folder).load(name), QByteArray("last"));
}

TEST(XdgStateStore, ASaveThatCannotBeWrittenLeavesNothingBehind)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("platterly"))); // a file where the folder goes
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgStateStore store(blocker.fileName());
    EXPECT_TRUE(store.save(QStringLiteral("resume"), "x"));
    store.waitForIdle();
    EXPECT_EQ(store.load(QStringLiteral("resume")), std::nullopt);
    EXPECT_EQ(onDisk(blocker.fileName()), QByteArray());
}
