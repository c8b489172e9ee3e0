#include "linux/FreedesktopTrash.h"

#include "core/NativePath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString homeTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash");
}

// Whether a trashed item landed in the "files" folder of a trash: the home one,
// $topdir/.Trash/$uid or $topdir/.Trash-$uid.
bool inTrashFiles(const QString& pathInTrash)
{
    QDir files = QFileInfo(pathInTrash).absoluteDir();
    if (files.dirName() != u"files")
        return false;
    QDir trash = files;
    if (!trash.cdUp())
        return false;
    const QString uid = QString::number(::getuid());
    if (trash.canonicalPath() == QDir(homeTrash()).canonicalPath() ||
        trash.dirName() == QStringLiteral(".Trash-") + uid)
        return true;
    QDir shared = trash;
    return trash.dirName() == uid && shared.cdUp() && shared.dirName() == u".Trash";
}
bool present(const QString& path)
{
    struct stat info {};
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

// Into the home Trash by the name's bytes, for a name that is not UTF-8, which Qt's own trash
// cannot encode: the item's information first (its place percent-encoded byte by byte), then
// the item, both under a name of their own. An item on another volume than the home Trash is
// refused.
bool moveBytesToHomeTrash(const QString& path, QString* where)
{
    const QByteArray source = nativePath(QFileInfo(path).absoluteFilePath());
    const QByteArray trash = nativePath(homeTrash());
    struct stat item {};
    struct stat files {};
    if (::lstat(source.constData(), &item) != 0 ||
        !QDir().mkpath(pathFromNative(trash + "/files")) ||
        !QDir().mkpath(pathFromNative(trash + "/info")) ||
        ::stat((trash + "/files").constData(), &files) != 0 || files.st_dev != item.st_dev)
        return false;
    const QByteArray base = source.mid(source.lastIndexOf('/') + 1);
    const QByteArray text =
        "[Trash Info]\nPath=" + source.toPercentEncoding("/") +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() +
        "\n";
    for (int n = 1; n < 10000; ++n) {
        const QByteArray name = n == 1 ? base : base + '.' + QByteArray::number(n);
        const QByteArray info = trash + "/info/" + name + ".trashinfo";
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        const QByteArray target = trash + "/files/" + name;
        if (!written || present(pathFromNative(target)) ||
            std::rename(source.constData(), target.constData()) != 0) {
            ::unlink(info.constData());
            if (written && present(pathFromNative(target)))
                continue;
            return false;
        }
        if (where)
            *where = pathFromNative(target);
        return true;
    }
    return false;
}
} // namespace

bool FreedesktopTrash::moveToTrash(const QString& path, QString* where)
{
    if (hasUndecodableBytes(path))
        return moveBytesToHomeTrash(path, where);
    // Where Qt finds no trash it can use (no data folder, or a file in the home trash's
    // place), it "trashes" into files/ under the working directory and reports success: make
    // sure there is a data folder, refuse when the home trash is not a folder, and put back
    // anything that still lands outside a trash.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QFileInfo trash(homeTrash());
    if ((trash.exists() || trash.isSymLink()) && !trash.isDir()) // a file, or a broken link
        return false;
    QString pathInTrash;
    if (!QFile::moveToTrash(path, &pathInTrash) || pathInTrash.isEmpty())
        return false;
    if (inTrashFiles(pathInTrash)) {
        if (where)
            *where = pathInTrash;
        return true;
    }
    const QFileInfo moved(pathInTrash);
    std::rename(QFile::encodeName(pathInTrash).constData(), QFile::encodeName(path).constData());
    QFile::remove(moved.absolutePath() + QStringLiteral("/../info/") + moved.fileName() +
                  QStringLiteral(".trashinfo"));
    return false;
}

bool FreedesktopTrash::putBack(const QString& path)
{
    const QString place = QFileInfo(path).absoluteFilePath();
    const QString inTrash = taken_.take(place);
    const QFileInfo item(inTrash);
    const QFileInfo target(place);
    // By the names' bytes, which need not be UTF-8.
    if (inTrash.isEmpty() || !present(inTrash) || present(place) ||
        !(present(target.absolutePath()) || QDir().mkpath(target.absolutePath())))
        return false;
    // Within the same file system: the Trash that took it is on the volume it came from.
    if (std::rename(nativePath(inTrash).constData(), nativePath(place).constData()))
        return false;
    ::unlink(nativePath(item.absolutePath() + QStringLiteral("/../info/") + item.fileName() +
                        QStringLiteral(".trashinfo"))
                 .constData());
    return true;
}

void FreedesktopTrash::recycle(const QStringList& paths, std::function<void(bool)> completion)
{
    bool ok = true;
    for (const QString& path : paths) {
        QString inTrash;
        const bool moved = moveToTrash(path, &inTrash);
        if (moved)
            taken_.insert(QFileInfo(path).absoluteFilePath(), inTrash);
        ok = moved && ok;
    }
    QTimer::singleShot(0, [completion, ok] {
        if (completion)
            completion(ok);
    });
}
