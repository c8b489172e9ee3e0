/*
 * Recognises image formats by their leading bytes, decodes pictures through QImageReader, and
 * writes and reads PNG text chunks. Decoding from memory goes through imageFormatOf first and
 * falls back on Qt's own detection, while the variants that take a format name accept that format
 * alone. The encoder assembles the PNG chunk by chunk and puts the texts ahead of the pixels,
 * which is where pngTexts looks for them. Failures come back as null images or empty results.
 */
#include "core/ImageCoding.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {
// Decoded no larger than maxSide on either side (0: as it is); a JPEG is scaled while it
// decodes, so a large picture never exists whole in memory.
QImage readScaled(QImageReader& reader, int maxSide)
{
    // With maxSide 1000, a 4000 x 3000 picture is read as 1000 x 750; smaller ones are never
    // enlarged. If the reader cannot tell the size beforehand, the picture is read at full size.
    if (maxSide > 0) {
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
            reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    return reader.read();
}

QImage readAs(QIODevice* device, const QByteArray& format, int maxSide = 0)
{
    QImageReader reader(device, format);
    // With detection off, content of another format fails and gives a null image instead of being
    // decoded as whatever it is.
    reader.setAutoDetectImageFormat(false);
    return readScaled(reader, maxSide);
}
} // namespace

QByteArray imageFormatOf(QByteArrayView bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    // The file header, then the size of the information header that follows it: 12 to 124.
    if (bytes.size() >= 18 && bytes.startsWith("BM")) {
        // "BM" alone could begin ordinary text, so the little-endian size at offset 14 must be
        // plausible too: bytes 40, 0, 0, 0 give 40, which passes.
        const auto info = quint32(quint8(bytes[14])) | quint32(quint8(bytes[15])) << 8 |
                          quint32(quint8(bytes[16])) << 16 | quint32(quint8(bytes[17])) << 24;
        if (info >= 12 && info <= 124)
            return QByteArrayLiteral("bmp");
    }
    // RIFF also wraps sound and video, so the type at offset 8 decides.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    // The explicit length of 4 is needed because these signatures contain a zero byte, where a
    // plain literal would be cut short.
    if (bytes.startsWith(QByteArrayView("II*\0", 4)) ||
        bytes.startsWith(QByteArrayView("MM\0*", 4)))
        return QByteArrayLiteral("tiff");
    return {};
}

QImage decodeImage(const QByteArray& bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = imageFormatOf(bytes);
    if (!format.isEmpty()) {
        QImage image = readAs(&buffer, format, maxSide);
        if (!image.isNull())
            return image;
        // The failed attempt may have consumed bytes, so the second reader must start again from
        // the front.
        buffer.seek(0);
    }
    QImageReader reader(&buffer);
    return readScaled(reader, maxSide);
}

QImage decodeImageAs(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readAs(&buffer, format);
}

// A file that cannot be opened and one that does not decode both give a null image; the caller
// cannot tell them apart.
QImage readImageFile(const QString& path, const char* format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readAs(&file, format);
}

namespace {
quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // The subtraction makes a mask: all ones when the low bit is set, otherwise zero, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

void appendChunk(QByteArray& png, QByteArrayView type, QByteArrayView data)
{
    appendBigEndian(png, quint32(data.size()));
    // Taken after the length is written, because the CRC covers the type and data but not the
    // length.
    const qsizetype start = png.size();
    png += type;
    png += data;
    appendBigEndian(png, crc32(QByteArrayView(png).sliced(start)));
}
} // namespace

QByteArray encodePng(const QImage& image, const QList<std::pair<QByteArray, QByteArray>>& texts)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const int width = image.width(), height = image.height();
    // Widened before multiplying so that a very wide image cannot overflow int. Each stored row
    // has one more byte, for its filter type: 128 x 128 in RGB takes 385 x 128 = 49,280 bytes.
    const qsizetype rowBytes = qsizetype(width) * (alpha ? 4 : 3);

    // Each row filtered against the one above ("up"), which suits pictures well enough. Rows
    // are converted one at a time: a large cover is not copied whole.
    QByteArray rows((rowBytes + 1) * height, Qt::Uninitialized);
    char* out = rows.data();
    QImage above;
    for (int y = 0; y < height; ++y) {
        QImage row = image.copy(0, y, width, 1).convertToFormat(format);
        const uchar* pixels = row.constScanLine(0);
        const uchar* up = above.isNull() ? nullptr : above.constScanLine(0);
        *out++ = char(up ? 2 : 0);
        // The difference wraps at 256: 10 below 250 is stored as 16, and the decoder's 250 + 16
        // wraps back to 10. The first row has nothing above it and is stored as it is.
        for (qsizetype i = 0; i < rowBytes; ++i)
            *out++ = char(up ? uchar(pixels[i] - up[i]) : pixels[i]);
        above = std::move(row);
    }
    // A zlib stream behind four bytes of length.
    const QByteArray compressed = qCompress(rows);
    if (compressed.size() <= 4)
        return {};

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header += char(8);             // bits a channel
    header += char(alpha ? 6 : 2); // RGBA or RGB
    header += QByteArray(3, '\0'); // deflate, adaptive filters, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n");
    appendChunk(png, "IHDR", header);
    // Texts must come before IDAT, since pngTexts stops there. A key must not contain a zero byte,
    // because the first one ends it.
    for (const auto& [key, value] : texts)
        appendChunk(png, "tEXt", key + '\0' + value);
    appendChunk(png, "IDAT", QByteArrayView(compressed).sliced(4));
    appendChunk(png, "IEND", {});
    return png;
}

QList<std::pair<QByteArray, QByteArray>> pngTexts(QByteArrayView png)
{
    QList<std::pair<QByteArray, QByteArray>> texts;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return texts;
    // Starts past the signature. An empty chunk takes 12 bytes, so fewer than that left over ends
    // the walk.
    qsizetype at = 8;
    // Each chunk: length, type, data, CRC.
    while (png.size() - at >= 12) {
        quint32 length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | quint8(png[at + i]);
        const QByteArrayView type = png.sliced(at + 4, 4);
        // The length comes from the data, so it is checked against what remains before anything is
        // sliced with it. A truncated chunk ends the walk, and the texts found so far are
        // returned.
        if (length > quint32(png.size() - at - 12) || type == "IDAT" || type == "IEND")
            break;
        if (type == "tEXt") {
            const QByteArrayView data = png.sliced(at + 8, length);
            const qsizetype zero = data.indexOf('\0');
            // Skips a text with no separator (-1) or an empty key (0); an empty value is kept.
            if (zero > 0)
                texts.append({data.first(zero).toByteArray(), data.sliced(zero + 1).toByteArray()});
        }
        // A 13-byte IHDR at 8 leads to the next chunk at 8 + 12 + 13 = 33. The CRC is stepped
        // over, not verified.
        at += 12 + qsizetype(length);
    }
    return texts;
}
