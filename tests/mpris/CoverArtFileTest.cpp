#include "playback/CoverArtFile.h"

#include <QDir>
#include <QFileInfo>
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

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}
} // namespace

TEST(CoverArtFile, OneFileNamedByContentAndNothingLeftBehind)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("platterly"));
    QString first;
    {
        CoverArtFile art(folder);
        first = art.publish(filled(64, 64, qRgb(200, 10, 10)));
        ASSERT_FALSE(first.isEmpty());
        const QString path = QUrl(first).toLocalFile();
        EXPECT_TRUE(QUrl(first).isLocalFile());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(QImage(path).pixel(3, 3), qRgb(200, 10, 10));
        EXPECT_EQ(QFileInfo(folder).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());

        // The same picture keeps its file and URL.
        EXPECT_EQ(art.publish(filled(64, 64, qRgb(200, 10, 10))), first);
        EXPECT_EQ(filesIn(folder).size(), 1);

        // Another picture gets another name (shells cache by URL); the old file goes.
        const QString second = art.publish(filled(64, 64, qRgb(10, 200, 10)));
        ASSERT_FALSE(second.isEmpty());
        EXPECT_NE(second, first);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(filesIn(folder), QStringList{QFileInfo(QUrl(second).toLocalFile()).fileName()});

        // No cover: no file.
        EXPECT_TRUE(art.publish(QImage()).isEmpty());
        EXPECT_TRUE(filesIn(folder).isEmpty());

        art.publish(filled(64, 64, qRgb(10, 10, 200)));
        EXPECT_EQ(filesIn(folder).size(), 1);
    }
    EXPECT_TRUE(filesIn(folder).isEmpty()) << "the destructor removes the cover";
}

TEST(CoverArtFile, LargeCoversAreScaledDownKeepingTheirShape)
{
    QTemporaryDir root;
    CoverArtFile art(root.path());
    const QString url = art.publish(filled(3000, 1500, qRgb(1, 2, 3)));
    ASSERT_FALSE(url.isEmpty());
    EXPECT_EQ(QImage(QUrl(url).toLocalFile()).size(),
              QSize(CoverArtFile::MaximumSide, CoverArtFile::MaximumSide / 2));
}

TEST(CoverArtFile, AFolderThatCannotBeMadeGivesNoCover)
{
    QTemporaryDir root;
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CoverArtFile art(root.filePath(QStringLiteral("file/platterly")));
    EXPECT_TRUE(art.publish(filled(8, 8, qRgb(1, 1, 1))).isEmpty());
}
