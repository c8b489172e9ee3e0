/*
 * Sets covers on a document in a temporary home and reads them back through ThemeFileIcons, which
 * keeps them as an extended attribute of the file, as a full copy in a store and as thumbnails in
 * four sizes. setIcon() fills these places from one image, and customIcon() gives back the
 * sharpest one that still belongs to the file. The tests empty the places one by one or change the
 * file's time, so the size or colour that comes back tells which place it came from. Where the
 * file system keeps no extended attributes, the checks that need them are skipped or relaxed.
 */
#include "core/NativePath.h"
#include "linux/FileUri.h"
#include "linux/ThemeFileIcons.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// One colour throughout, so scaling and JPEG leave the centre pixel nearly as it was and
// looksLike() can judge by that pixel alone.
QImage solid(QRgb colour, int size = 300)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Close enough for a picture that went through JPEG.
bool looksLike(const QImage& image, QRgb colour)
{
    // A null image has no pixels to read, so it counts as no match.
    if (image.isNull())
        return false;
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    // Each channel may be off by up to 11: for a red of 200, the values 189 to 211 pass.
    return qAbs(qRed(centre) - qRed(colour)) < 12 && qAbs(qGreen(centre) - qGreen(colour)) < 12 &&
           qAbs(qBlue(centre) - qBlue(colour)) < 12;
}

bool hasAttribute(const QString& path)
{
    // With a size of 0, getxattr returns the length of the value without copying it. A missing
    // attribute or a file system without them gives -1, which counts as none.
    return ::getxattr(QFile::encodeName(path).constData(), ThemeFileIcons::Attribute, nullptr, 0) >
           0;
}

// Support depends on the file system under the folder, so it is tried on a real file there, which
// is removed again.
bool attributesWork(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.probe"));
    QFile(QString::fromLocal8Bit(probe)).open(QIODevice::WriteOnly);
    const bool ok = ::setxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(QString::fromLocal8Bit(probe));
    return ok;
}

// home comes first because the path of doc is made from it; the constructor then creates the file
// that the icons are attached to.
struct Icons : ::testing::Test {
    TempHome home;
    ThemeFileIcons icons;
    QString doc = home.file(QStringLiteral("A folder with a long name for the URI/My Album.album"));

    Icons()
    {
        QDir().mkpath(QFileInfo(doc).absolutePath());
        QFile file(doc);
        file.open(QIODevice::WriteOnly);
        file.write("<plist/>");
    }
    // Largest first; as the sizes further down show, they hold at most 1024, 512, 256 and 128
    // pixels a side.
    static constexpr const char* Sizes[] = {"xx-large", "x-large", "large", "normal"};

    // Leaves the attribute on the file, so a cover that still comes back afterwards can only come
    // from there.
    void removeStoreAndThumbnails(const QString& path)
    {
        QFile::remove(ThemeFileIcons::storedCoverPath(path));
        for (const char* size : Sizes)
            QFile::remove(ThemeFileIcons::thumbnailPath(path, QString::fromLatin1(size)));
    }
};
} // namespace

TEST_F(Icons, CoverComesBackWholeAndIsKeptThreeWays)
{
    icons.setIcon(solid(qRgb(200, 30, 40)), doc);
    const QImage back = icons.customIcon(doc);
    EXPECT_EQ(back.size(), QSize(300, 300)) << "the full copy, not the small icon";
    EXPECT_TRUE(looksLike(back, qRgb(200, 30, 40)));

    EXPECT_TRUE(QFile::exists(ThemeFileIcons::storedCoverPath(doc)));
    const QString uri = QString::fromLatin1(fileUri(doc));
    for (const char* size : Sizes) {
        SCOPED_TRACE(size);
        const QString thumbnail = ThemeFileIcons::thumbnailPath(doc, QString::fromLatin1(size));
        QFile raw(thumbnail);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        // The raw bytes are searched because QImage gives the text back whether or not it is
        // compressed in the file.
        const QByteArray bytes = raw.readAll();
        // Stored uncompressed (tEXt), which is all that thumbnail readers look at.
        EXPECT_TRUE(bytes.contains(QByteArray("tEXtThumb::URI\0", 15) + fileUri(doc)));
        const QImage image(thumbnail);
        EXPECT_EQ(image.text(QStringLiteral("Thumb::URI")), uri);
        EXPECT_EQ(image.text(QStringLiteral("Thumb::MTime")).toLongLong(),
                  QFileInfo(doc).lastModified().toSecsSinceEpoch());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(thumbnail).constData(), &info), 0);
        // Only the owner may read or write the thumbnail; the mask takes the file type bits away
        // before comparing.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }

    // The desktop's own reader agrees that the thumbnail is valid.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    // Where gio is not installed this part is left out, and the checks above stand alone.
    if (!gio.isEmpty()) {
        QProcess info;
        info.start(gio, {QStringLiteral("info"), QStringLiteral("-a"),
                         QStringLiteral("thumbnail::is-valid"), doc});
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_TRUE(info.readAllStandardOutput().contains("thumbnail::is-valid: TRUE"));
    }
}

// A document whose name is not UTF-8: the thumbnails are named and stamped by the URI of its
// bytes, and the cover comes back from each way it is kept.
TEST_F(Icons, NameThatIsNotUtf8KeepsItsCover)
{
    const QByteArray bytes = QFile::encodeName(home.path()) + "/Caf\xe9.album";
    const QString latin1 = pathFromNative(bytes);
    // Opened by its raw bytes; if that fails, close() gets -1 and fails too, so one check covers
    // both calls.
    ASSERT_EQ(::close(::open(bytes.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    // The single byte E9 becomes %E9; taken as text and encoded in UTF-8 it would be %C3%A9 and
    // name another file.
    ASSERT_TRUE(fileUri(latin1).endsWith("/Caf%E9.album"));
    icons.setIcon(solid(qRgb(30, 200, 40)), latin1);
    EXPECT_TRUE(looksLike(icons.customIcon(latin1), qRgb(30, 200, 40)));
    QFile thumbnail(ThemeFileIcons::thumbnailPath(latin1, QStringLiteral("large")));
    ASSERT_TRUE(thumbnail.open(QIODevice::ReadOnly));
    // The length 15 is 4 for "tEXt", 10 for "Thumb::URI" and 1 for the zero byte; without it the
    // array would end before that zero.
    EXPECT_TRUE(thumbnail.readAll().contains(QByteArray("tEXtThumb::URI\0", 15) + fileUri(latin1)));
    removeStoreAndThumbnails(latin1);
    const QImage fromAttribute = icons.customIcon(latin1);
    if (!fromAttribute.isNull()) { // where the file system keeps extended attributes
        EXPECT_TRUE(looksLike(fromAttribute, qRgb(30, 200, 40)));
    }
}

TEST_F(Icons, EachKeepingPlaceAloneBringsTheCoverBack)
{
    const QRgb colour = qRgb(20, 160, 90);
    icons.setIcon(solid(colour), doc);
    if (!attributesWork(QFileInfo(doc).absolutePath()))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    ASSERT_TRUE(hasAttribute(doc));

    // A copy that keeps extended attributes carries the icon by itself.
    const QString copy = home.file(QStringLiteral("Copy.album"));
    // The -a option keeps extended attributes. The copy has a path of its own, for which no store
    // entry or thumbnail was made.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), doc, copy}), 0);
    removeStoreAndThumbnails(doc);
    EXPECT_TRUE(looksLike(icons.customIcon(copy), colour));

    // Without the attribute: the store, then a thumbnail that matches the file.
    icons.setIcon(solid(colour), doc);
    ::removexattr(QFile::encodeName(doc).constData(), ThemeFileIcons::Attribute);
    // The store answers first; once it is removed, the same call has only the thumbnails left.
    EXPECT_TRUE(looksLike(icons.customIcon(doc), colour));
    QFile::remove(ThemeFileIcons::storedCoverPath(doc));
    EXPECT_TRUE(looksLike(icons.customIcon(doc), colour));

    // A thumbnail of an earlier state of the file no longer counts.
    QFile file(doc);
    file.open(QIODevice::Append);
    // A minute ahead is enough to differ from the thumbnail's stamp, which is in whole seconds.
    // With attribute and store already gone, nothing is left to fall back on.
    file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_TRUE(icons.customIcon(doc).isNull());
}

// The sharpest form there is, down to the small attribute when the larger ones have gone.
TEST_F(Icons, EachFormFromTheSharpestDown)
{
    // Sides of 3 to 2 show that the shape is kept: 1024 wide gives 682 high, as fractions are cut
    // off.
    QImage cover(1500, 1000, QImage::Format_RGB32);
    cover.fill(qRgb(30, 60, 200));
    icons.setIcon(cover, doc);
    const bool attribute = hasAttribute(doc);
    // The limit of 600 applies to the longer side, so 1500 by 1000 comes back as 600 by 400.
    EXPECT_EQ(ThemeFileIcons(600).customIcon(doc).size(), QSize(600, 400))
        << "no larger than shown";
    // Steps add up: each removes one more place and names the size that the next best place gives,
    // so their order matters.
    struct Step {
        QString gone; // removed before reading
        QSize size;
    } steps[] = {
        {{}, {1500, 1000}},
        {ThemeFileIcons::storedCoverPath(doc), {1024, 682}},
        {ThemeFileIcons::thumbnailPath(doc, QStringLiteral("xx-large")), {512, 341}},
        {ThemeFileIcons::thumbnailPath(doc, QStringLiteral("x-large")), {256, 170}},
        {ThemeFileIcons::thumbnailPath(doc, QStringLiteral("large")), {128, 85}},
        {ThemeFileIcons::thumbnailPath(doc, QStringLiteral("normal")),
         attribute ? QSize(128, 85) : QSize()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.gone.toStdString());
        if (!step.gone.isEmpty()) {
            // Removing must succeed, which also proves that setIcon() had filled this place.
            ASSERT_TRUE(QFile::remove(step.gone));
        }
        const QImage back = icons.customIcon(doc);
        EXPECT_EQ(back.size(), step.size);
        if (!back.isNull()) {
            EXPECT_TRUE(looksLike(back, qRgb(30, 60, 200)));
        }
    }
}

// The full copy belongs to the file as it was saved: one written at that path by another
// program since comes back with the attribute it carries, or none.
TEST_F(Icons, FullCopyOfAnEarlierFileIsNotTaken)
{
    icons.setIcon(solid(qRgb(250, 200, 0), 600), doc);
    QFile file(doc);
    // Rewritten in place, so an attribute stays on the file while its content and time change.
    file.open(QIODevice::WriteOnly);
    file.write("<plist/> again");
    // Written out before the time is set, since a write at closing would change the time again.
    file.flush();
    // An hour back, not ahead: the copy must be refused for any other time, not only for a newer
    // one.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                     QFileDevice::FileModificationTime);
    file.close();
    const QImage back = icons.customIcon(doc);
    EXPECT_NE(back.size(), QSize(600, 600));
    if (hasAttribute(doc)) {
        // 600 by 600 no longer counts, so the 128 by 128 form in the attribute answers.
        EXPECT_EQ(back.size(), QSize(128, 128));
    }
}

TEST_F(Icons, CoverTooRichForTheAttributeUsesTheStore)
{
    QImage noise(128, 128, QImage::Format_RGB32);
    // Random pixels hardly compress, so even this small picture is too large for the attribute.
    // The mask makes each pixel opaque.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate() | 0xFF000000u);
    icons.setIcon(noise, doc);
    EXPECT_FALSE(hasAttribute(doc));
    EXPECT_EQ(icons.customIcon(doc).size(), QSize(128, 128));
    EXPECT_TRUE(QFile::exists(ThemeFileIcons::storedCoverPath(doc)));
    removeStoreAndThumbnails(doc);
    // The store was the only help for such a cover: once it and the thumbnails are gone, nothing
    // comes back.
    EXPECT_TRUE(icons.customIcon(doc).isNull()) << "no attribute";
}

TEST_F(Icons, NoCoverRemovesEveryKeepingPlace)
{
    icons.setIcon(solid(qRgb(1, 2, 250)), doc);
    // A null image stands for no cover, and must clear what the call before it has stored.
    icons.setIcon(QImage(), doc);
    EXPECT_FALSE(hasAttribute(doc));
    EXPECT_FALSE(QFile::exists(ThemeFileIcons::storedCoverPath(doc)));
    EXPECT_FALSE(QFile::exists(ThemeFileIcons::thumbnailPath(doc, QStringLiteral("normal"))));
    EXPECT_TRUE(icons.customIcon(doc).isNull());
}
