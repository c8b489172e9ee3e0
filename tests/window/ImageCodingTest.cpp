/*
 * Tests the picture codec from both ends: recognising and decoding cover data, and writing PNG
 * with text entries. Foreign formats come from the ffmpeg tool as one flat colour, so a single
 * pixel is enough to judge a decoded picture. The project's own PNG output is decoded again and
 * compared pixel by pixel. Data that is damaged, or is named as the wrong format, must give a null
 * image.
 */
#include "core/ImageCoding.h"

#include "ImageFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Compares red, green and blue separately and ignores alpha. With a tolerance of 8, a red of 0x33
// (51) may come back as anything from 43 to 59.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
} // namespace

TEST(ImageCoding, CoverDataOfEveryFormatDecodesAsQtsOwnDetectionDecodesIt)
{
    QTemporaryDir folder;
    const struct {
        const char* extension;
        const char* format; // what the data is taken for; empty: Qt's detection decides
        int tolerance;      // ffmpeg draws the colour in YUV; GIF takes the nearest of its palette
    } cases[] = {
        {"png", "png", 8},    {"jpg", "jpeg", 24}, {"gif", "gif", 64}, {"bmp", "bmp", 8},
        {"webp", "webp", 24}, {"tiff", "tiff", 8}, {"ppm", "", 8},     {"ico", "", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const QByteArray bytes = ffmpegPicture(folder.path(), QString::fromLatin1(c.extension));
        ASSERT_FALSE(bytes.isEmpty());
        // An empty expected format means that the data is not recognised by its first bytes, yet
        // it must still decode below.
        EXPECT_EQ(imageFormatOf(bytes), QByteArray(c.format));
        const QImage image = decodeImage(bytes);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(6, 4));
        // Pixel (3, 2) lies inside the 6 x 4 picture; as the picture has one colour, the position
        // does not matter.
        EXPECT_TRUE(near(image.pixel(3, 2), qRgb(0x33, 0x66, 0xcc), c.tolerance))
            << std::hex << image.pixel(3, 2);
        // Whatever the lossy formats did to the colour, the result must equal Qt's own decoding
        // exactly, without a tolerance.
        EXPECT_EQ(image, QImage::fromData(bytes));
    }
}

TEST(ImageCoding, LargePicturesDecodeNoLargerThanTheLimitKeepingTheirAspect)
{
    QTemporaryDir folder;
    // The longer side is brought down to the limit and the other follows: 3000 x 2000 at 800 gives
    // 2000 * 800 / 3000 = 533. A limit of 0 turns the scaling off, and small pictures are not
    // enlarged.
    const struct {
        const char* extension;
        const char* size;
        int limit;
        QSize decoded;
    } cases[] = {
        {"jpg", "3000x2000", 800, {800, 533}}, {"png", "2000x3000", 800, {533, 800}},
        {"ppm", "3000x3000", 800, {800, 800}}, // through Qt's detection
        {"jpg", "600x400", 800, {600, 400}},   // smaller than the limit: as it is
        {"jpg", "3000x2000", 0, {3000, 2000}}, // no limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " " + c.size);
        const QByteArray bytes = ffmpegPicture(folder.path(), QString::fromLatin1(c.extension),
                                               QString::fromLatin1(c.size));
        ASSERT_FALSE(bytes.isEmpty());
        const QImage image = decodeImage(bytes, c.limit);
        EXPECT_EQ(image.size(), c.decoded);
        EXPECT_TRUE(
            near(image.pixel(image.width() / 2, image.height() / 2), qRgb(0x33, 0x66, 0xcc), 24));
    }
}

TEST(ImageCoding, DataThatIsNoPictureDecodesToNothing)
{
    // Recognition and decoding are separate questions here: a bare signature is enough to name a
    // format, but not to produce an image. Rows with zero bytes inside pass an explicit length,
    // since a QByteArray made from a plain C string stops at the first zero.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* format;
    } cases[] = {
        {"empty", {}, ""},
        {"text", "not a picture at all", ""},
        {"PNG signature alone", "\x89PNG\r\n\x1a\n", "png"},
        {"JPEG start alone", "\xff\xd8\xff\xe0", "jpeg"},
        {"GIF header alone", "GIF89a", "gif"},
        {"BM with no header size", "BM", ""},
        {"BMP headers alone", QByteArray("BM") + QByteArray(12, '\0') + QByteArray("\x28\0\0\0", 4),
         "bmp"},
        {"BM with an impossible header size",
         QByteArray("BM") + QByteArray(12, '\0') + QByteArray("\xff\0\0\0", 4), ""},
        {"RIFF of another kind", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
        {"TIFF header alone", QByteArray("II*\0", 4), "tiff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageFormatOf(c.bytes), QByteArray(c.format));
        EXPECT_TRUE(decodeImage(c.bytes).isNull());
    }
}

TEST(ImageCoding, FilesAreReadAsTheNamedFormatOnly)
{
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("picture.png"));
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodePng(picture));
    // Closing flushes the buffered bytes, so the reads below find the whole file.
    file.close();

    // The comparison needs one common pixel format, because QImage's equality also looks at the
    // format.
    EXPECT_EQ(readImageFile(png, "png").convertToFormat(QImage::Format_RGB32), picture);
    // The named format is binding: a good PNG read as JPEG or GIF is refused rather than detected.
    EXPECT_TRUE(readImageFile(png, "jpeg").isNull());
    // Qt would try the name with each format's extension appended; nothing of that here.
    EXPECT_TRUE(readImageFile(folder.filePath(QStringLiteral("picture")), "png").isNull());
    EXPECT_TRUE(decodeImageAs(encodePng(picture), "gif").isNull());
}

TEST(ImageCoding, PngKeepsEveryPixelAndTheTexts)
{
    QImage gradient(7, 5, QImage::Format_RGB32); // odd width: rows not a multiple of four
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 36, y * 60, 255 - x * y * 7));
    QImage translucent(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            translucent.setPixel(x, y, qRgba(255 - x * 60, y * 80, 40, x * 85));
    QImage grey(3, 2, QImage::Format_Grayscale8);
    grey.fill(QColor(90, 90, 90));
    QImage large(600, 400, QImage::Format_RGB32);
    large.fill(qRgb(1, 2, 3));
    const struct {
        const char* name;
        QImage image;
        bool alpha;
    } cases[] = {
        {"opaque", gradient, false},
        {"translucent", translucent, true},
        {"premultiplied", translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied), true},
        {"grey", grey, false},
        {"one pixel", gradient.copy(2, 2, 1, 1), false},
        {"large and flat", large, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png =
            encodePng(c.image, {{"Thumb::URI", "file:///a%20b.album"}, {"Software", "Platterly"}});
        const QImage back = decodeImageAs(png, "png");
        ASSERT_FALSE(back.isNull());
        // An opaque source must not gain an alpha channel, nor a translucent one lose it.
        EXPECT_EQ(back.hasAlphaChannel(), c.alpha);
        // Both sides go to ARGB32, so sources in grey, RGB32 or premultiplied form can be compared
        // with the decoded picture.
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32),
                  c.image.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(back.text(QStringLiteral("Thumb::URI")), QStringLiteral("file:///a%20b.album"));
        EXPECT_EQ(back.text(QStringLiteral("Software")), QStringLiteral("Platterly"));
        // The same texts, read without decoding the picture.
        const QList<std::pair<QByteArray, QByteArray>> texts = {
            {"Thumb::URI", "file:///a%20b.album"}, {"Software", "Platterly"}};
        // Comparing lists also fixes the order: texts come back in the order they were given to
        // encodePng().
        EXPECT_EQ(pngTexts(png), texts);
    }
    EXPECT_TRUE(pngTexts(encodePng(large)).isEmpty());
    EXPECT_TRUE(pngTexts("GIF89a").isEmpty());
    // Twenty bytes are the 8-byte signature, the 8 bytes of the first chunk's length and type, and
    // 4 of its 13 data bytes, so the cut falls inside that chunk.
    EXPECT_TRUE(pngTexts(encodePng(large, {{"a", "b"}}).first(20)).isEmpty()) << "cut short";
    // Raw, these pixels would take 600 * 400 * 3 = 720000 bytes, so the limit proves that the data
    // is really compressed.
    EXPECT_LT(encodePng(large).size(), 4096);
    EXPECT_TRUE(encodePng(QImage()).isEmpty());
}
