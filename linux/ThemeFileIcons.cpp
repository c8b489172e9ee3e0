#include "linux/ThemeFileIcons.h"

#include "core/ImageCoding.h"
#include "core/NativePath.h"
#include "linux/FileUri.h"

#include <QBuffer>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {
QImage toIconSize(const QImage& image)
{
    if (image.isNull())
        return {};
    return image.scaled(ThemeFileIcons::Size, ThemeFileIcons::Size, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

QImage fitted(const QImage& image, int size)
{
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
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(bytes);
    return file.commit();
}

QByteArray smallJpeg(const QImage& image)
{
    const QImage small = fitted(image, ThemeFileIcons::Size).convertToFormat(QImage::Format_RGB32);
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
    const struct {
        const char* name;
        int size;
    } thumbnails[] = {{"normal", 128}, {"large", 256}};

    if (image.isNull()) {
        ::removexattr(file.constData(), Attribute);
        QFile::remove(stored);
        for (const auto& t : thumbnails)
            QFile::remove(thumbnailPath(path, QString::fromLatin1(t.name)));
        return;
    }

    // Any failure (no extended attributes here, no room, no permission) leaves the others.
    const QByteArray jpeg = smallJpeg(image);
    if (jpeg.isEmpty() ||
        ::setxattr(file.constData(), Attribute, jpeg.constData(), size_t(jpeg.size()), 0) != 0)
        ::removexattr(file.constData(), Attribute);

    const QByteArray full = encodePng(image);
    if (!full.isEmpty())
        writePrivately(stored, full);

    qint64 mtime = 0;
    if (!modificationTime(file, &mtime))
        return;
    for (const auto& t : thumbnails) {
        const QByteArray png =
            encodePng(fitted(image, t.size), {{"Thumb::URI", uri},
                                              {"Thumb::MTime", QByteArray::number(mtime)},
                                              {"Software", "Platterly"}});
        if (!png.isEmpty())
            writePrivately(thumbnailPath(path, QString::fromLatin1(t.name)), png);
    }
}

QImage ThemeFileIcons::iconForFile(const QString& path) const
{
    const QByteArray file = nativePath(path);

    const ssize_t length = ::getxattr(file.constData(), Attribute, nullptr, 0);
    if (length > 0 && length <= 64 * 1024) {
        QByteArray jpeg(length, '\0');
        const ssize_t got = ::getxattr(file.constData(), Attribute, jpeg.data(), size_t(length));
        if (got > 0) {
            const QImage image = decodeImageAs(jpeg.left(got), "jpeg");
            if (!image.isNull())
                return toIconSize(image);
        }
    }

    const QImage stored = readImageFile(storedCoverPath(path), "png");
    if (!stored.isNull())
        return toIconSize(stored);

    qint64 mtime = 0;
    if (modificationTime(file, &mtime)) {
        const QString uri = QString::fromLatin1(fileUri(path));
        for (const char* size : {"large", "normal"}) {
            const QImage thumbnail =
                readImageFile(thumbnailPath(path, QString::fromLatin1(size)), "png");
            if (!thumbnail.isNull() && thumbnail.text(QStringLiteral("Thumb::URI")) == uri &&
                thumbnail.text(QStringLiteral("Thumb::MTime")).toLongLong() == mtime)
                return toIconSize(thumbnail);
        }
    }

    // QFileIconProvider knows MIME-type icons only under a desktop platform theme; ask the
    // icon theme directly first.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const QIcon icon = QIcon::fromTheme(
        type.iconName(),
        QIcon::fromTheme(type.genericIconName(), QFileIconProvider().icon(QFileInfo(path))));
    return toIconSize(icon.pixmap(QSize(Size, Size)).toImage());
}
