#include "linux/FreedesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

bool FreedesktopTrash::moveToTrash(const QString& path)
{
    // Without the data folder Qt reports success having moved the file under the working
    // directory: make sure the home Trash can be created first.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString pathInTrash;
    return QFile::moveToTrash(path, &pathInTrash) && !pathInTrash.isEmpty();
}

void FreedesktopTrash::recycle(const QStringList& paths, std::function<void(bool)> completion)
{
    bool ok = true;
    for (const QString& path : paths)
        ok = moveToTrash(path) && ok;
    QTimer::singleShot(0, [completion, ok] {
        if (completion)
            completion(ok);
    });
}
