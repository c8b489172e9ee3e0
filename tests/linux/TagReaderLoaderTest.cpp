#include "linux/TagReaderLoader.h"

#include "support/TagFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
using Key = MetadataSource::CommonKey;

// Gives the first title, or a null string when there is none, so an untagged result never equals
// the expected title.
QString titleOf(const MetadataSource::Tags& tags)
{
    for (const auto& item : tags.items)
        if (item.key == Key::Title)
            return item.value;
    return {};
}

// dir must stay declared before path, whose initializer uses it; the file lasts as long as this
// object.
struct TaggedTone {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tone.mp3"));
    TaggedTone()
    {
        Id3Spec tag;
        tag.frames = {{"TIT2", QStringLiteral("Überall")}};
        EXPECT_TRUE(writeMp3(path, tag));
    }
};
} // namespace

// The module comes with the first read and goes once reads stop for the idle time; a read
// after that brings it back.
TEST(TagReaderLoader, LoadsForAReadAndLetsTheModuleGoWhenReadsStop)
{
    TaggedTone tone;
    TagReaderLoader tags(
        {QStringLiteral("/nonexistent/platterly-tags.so"), QStringLiteral(PLATTERLY_TAG_MODULE)},
        300ms);
    EXPECT_FALSE(tags.isLoaded());
    EXPECT_EQ(titleOf(tags.read(tone.path, false, false)), QStringLiteral("Überall"));
    EXPECT_TRUE(tags.isLoaded());
    // Reads closer together than the idle time keep it.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(100); // the spacing of the reads is what is tested
        EXPECT_GT(tags.length(tone.path), 0);
        EXPECT_TRUE(tags.isLoaded());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tags.isLoaded(); }, 5000));
    EXPECT_EQ(titleOf(tags.read(tone.path, false, false)), QStringLiteral("Überall"));
    EXPECT_TRUE(tags.isLoaded());
}

// A drag over the window loads the module before the drop reads; unread, it goes again. A loader
// destroyed while it prepares waits for that.
TEST(TagReaderLoader, PrepareLoadsTheModuleAheadOfReadsAndLetsItGoUnread)
{
    const QStringList module{QStringLiteral(PLATTERLY_TAG_MODULE)};
    {
        TagReaderLoader tags(module, 300ms);
        tags.prepare();
        EXPECT_TRUE(QTest::qWaitFor([&] { return tags.isLoaded(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tags.isLoaded(); }, 5000));
    }
    TagReaderLoader gone(module);
    gone.prepare();
}

// Drop workers read while the interface thread lets the module go between their reads.
TEST(TagReaderLoader, ReadsFromSeveralThreadsWhileTheModuleComesAndGoes)
{
    TaggedTone tone;
    TagReaderLoader tags({QStringLiteral(PLATTERLY_TAG_MODULE)}, 1ms);
    std::atomic<int> wrong{0}, running{4};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 150; ++i) {
                if (titleOf(tags.read(tone.path, false, false)) != QStringLiteral("Überall"))
                    ++wrong;
                if (i % 10 == 0)
                    std::this_thread::sleep_for(3ms); // a gap the idle time can let it go in
            }
            --running;
        });
    while (running > 0)
        QTest::qWait(2);
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(wrong, 0);
}

TEST(TagReaderLoader, WithoutItsModuleEveryFileReadsAsUntaggedOfUnknownLength)
{
    TaggedTone tone;
    const QString junk = tone.dir.filePath(QStringLiteral("platterly-tags.so"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    TagReaderLoader tags({QStringLiteral("/nonexistent/platterly-tags.so"), junk});
    tags.prepare();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(tags.read(tone.path, true, false).items.isEmpty());
        EXPECT_EQ(tags.read(tone.path, true, false).artwork, std::nullopt);
        EXPECT_EQ(tags.length(tone.path), -1);
    }
    EXPECT_FALSE(tags.isLoaded());
}
