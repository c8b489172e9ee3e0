#include "linux/FreedesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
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
} // namespace

bool FreedesktopTrash::moveToTrash(const QString& path, QString* where)
{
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
    if (inTrash.isEmpty() || (!item.exists() && !item.isSymLink()) || target.exists() ||
        target.isSymLink() || !QDir().mkpath(target.absolutePath()))
        return false;
    // Within the same file system: the Trash that took it is on the volume it came from.
    if (std::rename(QFile::encodeName(inTrash).constData(), QFile::encodeName(place).constData()))
        return false;
    QFile::remove(item.absolutePath() + QStringLiteral("/../info/") + item.fileName() +
                  QStringLiteral(".trashinfo"));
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
