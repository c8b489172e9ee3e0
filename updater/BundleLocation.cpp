/*
 * Judges by the shape of the path first and then by one lstat of the manifest, whose contents are
 * not read.
 */
#include "updater/BundleLocation.h"

#include "updater/Manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace bundle {

std::optional<QString> containing(const QString& executable)
{
    if (!QDir::isAbsolutePath(executable))
        return std::nullopt;
    const QFileInfo program(QDir::cleanPath(executable));
    const QDir bin = program.dir();
    if (bin.dirName() != QStringLiteral("bin"))
        return std::nullopt;
    QDir root = bin;
    // For /opt/Player.app/bin/player this steps up to /opt/Player.app. A folder called just ".app"
    // has no name before the suffix and is refused.
    if (!root.cdUp() || !root.dirName().endsWith(QStringLiteral(".app")) ||
        root.dirName() == QStringLiteral(".app"))
        return std::nullopt;
    struct stat status {};
    const QByteArray manifest =
        QFile::encodeName(root.filePath(QString::fromLatin1(manifest::fileName)));
    if (::lstat(manifest.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return root.absolutePath();
}

} // namespace bundle
