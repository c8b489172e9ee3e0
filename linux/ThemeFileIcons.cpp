/*
 * Keeps a cover for a file in several places and reads back the first copy that still fits the
 * file. setIcon writes the attribute, then takes the modification time and stamps the PNG copies
 * with it; customIcon tries those copies against the present time and ends with the attribute,
 * which has no stamp. Both sides meet through the paths built from uriDigest and the two Thumb
 * texts, so a change to either has to be made for writing and reading alike.
 */
#include "linux/ThemeFileIcons.h"

#include "core/ImageCoding.h"
#include "core/NativePath.h"
#include "linux/FileUri.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {
// The freedesktop thumbnail folders, largest first, with the longer side of each.
const struct {
    const char* name;
    int size;
} Thumbnails[] = {{"xx-large", 1024}, {"x-large", 512}, {"large", 256}, {"normal", 128}};

QImage fitted(const QImage& image, int size)
{
    // A picture is not enlarged: 100 by 80 stays as it is for size 128, while 1000 by 500 fitted
    // to 256 becomes 256 by 128.
    if (image.width() <= size && image.height() <= size)
        return image;
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Written whole or not at all, private to the user.
bool writePrivately(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // mkpath leaves the mode to the umask, so the folder is narrowed to its owner on each write,
    // also when it existed before.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before any bytes go in, so the content is not readable by others while it is being
    // written.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(bytes);
    // The result of write needs no check of its own: QSaveFile remembers a failed write, and
    // commit then returns false and leaves the previous file in place.
    return file.commit();
}

QByteArray smallJpeg(const QImage& image)
{
    const QImage small =
        fitted(image, ThemeFileIcons::AttributeSize).convertToFormat(QImage::Format_RGB32);
    // Tries 85, 80 and so on down to 40 and takes the first result within AttributeLimit. An empty
    // array means that none fitted or the encoder failed.
    for (int quality = 85; quality >= 40; quality -= 5) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (small.save(&buffer, "JPEG", quality) && jpeg.size() <= ThemeFileIcons::AttributeLimit)
            return jpeg;
    }
    return {};
}

bool modificationTime(const QByteArray& file, qint64* seconds)
{
    // Whole seconds, because the stamp is compared as the decimal text of this number.
    struct stat info {};
    if (::stat(file.constData(), &info) != 0)
        return false;
    *seconds = qint64(info.st_mtim.tv_sec);
    return true;
}

QString thumbnailsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/thumbnails/");
}

// A picture kept for the file as it was at that modification time. Its stamp is read from
// the header first: a picture of another state of the file is never decoded.
QImage readStamped(const QString& path, const QByteArray& uri, qint64 mtime, int maxSide)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray png = file.readAll();
    const auto texts = pngTexts(png);
    const bool stamped = texts.contains({"Thumb::URI", uri}) &&
                         texts.contains({"Thumb::MTime", QByteArray::number(mtime)});
    return stamped ? decodeImage(png, maxSide) : QImage();
}

QImage readAttribute(const QByteArray& file)
{
    // With no buffer the call returns the value's length, or -1 on failure, so a missing attribute
    // and an empty one both give a null image.
    const ssize_t length = ::getxattr(file.constData(), ThemeFileIcons::Attribute, nullptr, 0);
    if (length <= 0 || length > 64 * 1024)
        return {};
    QByteArray jpeg(length, '\0');
    // The value can change between the two calls. A shorter one is cut to what was read; a longer
    // one fails the call and gives a null image.
    const ssize_t got =
        ::getxattr(file.constData(), ThemeFileIcons::Attribute, jpeg.data(), size_t(length));
    return got > 0 ? decodeImageAs(jpeg.left(got), "jpeg") : QImage();
}
} // namespace

QString ThemeFileIcons::storedCoverPath(const QString& path)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/platterly/covers/") + QString::fromLatin1(uriDigest(fileUri(path))) +
           QStringLiteral(".png");
}

QString ThemeFileIcons::thumbnailPath(const QString& path, const QString& size)
{
    return thumbnailsFolder() + size + u'/' + QString::fromLatin1(uriDigest(fileUri(path))) +
           QStringLiteral(".png");
}

void ThemeFileIcons::setIcon(const QImage& image, const QString& path)
{
    const QByteArray file = nativePath(path);
    const QByteArray uri = fileUri(path);
    if (uri.isEmpty())
        return;
    const QString stored = storedCoverPath(path);

    // A null image means removing the icon, so every place that customIcon reads is cleared.
    if (image.isNull()) {
        ::removexattr(file.constData(), Attribute);
        QFile::remove(stored);
        for (const auto& t : Thumbnails)
            QFile::remove(thumbnailPath(path, QString::fromLatin1(t.name)));
        return;
    }

    // Any failure (no extended attributes here, no room, no permission) leaves the others.
    const QByteArray jpeg = smallJpeg(image);
    // When the new picture cannot be stored here, the old attribute is dropped too, or a later
    // read could fall back to the previous cover.
    if (jpeg.isEmpty() ||
        ::setxattr(file.constData(), Attribute, jpeg.constData(), size_t(jpeg.size()), 0) != 0)
        ::removexattr(file.constData(), Attribute);

    qint64 mtime = 0;
    if (!modificationTime(file, &mtime)) {
        QFile::remove(stored);
        return;
    }
    const QList<std::pair<QByteArray, QByteArray>> stamp = {
        {"Thumb::URI", uri}, {"Thumb::MTime", QByteArray::number(mtime)}};
    const QByteArray full = encodePng(image, stamp);
    // A failed write leaves the older copy on disk. Setting an attribute does not alter the
    // modification time, so that copy's stamp could still match and customIcon would take it
    // first.
    if (full.isEmpty() || !writePrivately(stored, full))
        QFile::remove(stored);

    // Each size from the one above it: one smaller copy at a time, never the whole cover twice.
    auto texts = stamp;
    texts.append(std::pair<QByteArray, QByteArray>("Software", "Platterly"));
    QImage smaller = image;
    for (const auto& t : Thumbnails) {
        // A 2000 by 1000 cover gives 1024 by 512, 512 by 256, 256 by 128 and 128 by 64. One of 300
        // by 300 is kept unchanged for the first two folders.
        smaller = fitted(smaller, t.size);
        const QByteArray png = encodePng(smaller, texts);
        if (!png.isEmpty())
            writePrivately(thumbnailPath(path, QString::fromLatin1(t.name)), png);
    }
}

QImage ThemeFileIcons::customIcon(const QString& path) const
{
    const QByteArray file = nativePath(path);
    const QByteArray uri = fileUri(path);
    qint64 mtime = 0;
    if (!uri.isEmpty() && modificationTime(file, &mtime)) {
        QStringList kept{storedCoverPath(path)};
        for (const auto& t : Thumbnails)
            kept << thumbnailPath(path, QString::fromLatin1(t.name));
        for (const QString& png : kept) {
            // Null for a file that is absent, stamped for another state or not decodable; each
            // case moves on to the next candidate.
            const QImage image = readStamped(png, uri, mtime, coverSide_);
            if (!image.isNull())
                return image;
        }
    }
    // Also reached when the file has no URI or its time cannot be read.
    return readAttribute(file);
}
