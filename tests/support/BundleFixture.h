/*
 * Builds a small application folder on disk, signs it and zips it through the signer. writeBundle
 * lays the folder out with writeFile, sign runs the signer on it, and pack returns the finished
 * archive's bytes through readFile. The archive holds the folder as it stands when pack runs, so
 * changes meant to be in it have to come first.
 */
#pragma once

#include "tools/BundleSigner.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Small application bundles as a release has them: the player in bin/, a note in share/.
namespace fixture {

inline void writeFile(const QString& path, const QByteArray& bytes,
                      QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ReadGroup | QFile::ReadOther)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    // Set explicitly after writing, so the mode does not depend on the process's umask.
    file.setPermissions(permissions);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBundle(const QString& root, const QByteArray& player)
{
    writeFile(root + QStringLiteral("/bin/platterly"), player,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    writeFile(root + QStringLiteral("/share/notes.txt"), QByteArrayLiteral("What is new.\n"));
    // Made separately because writeFile creates only the folders that lead to a file, and lib
    // holds none.
    QDir().mkpath(root + QStringLiteral("/lib"));
}

inline bool sign(const QString& root, const std::string& secretKey, const char* appId,
                 const char* version)
{
    // The signer's result tests true on failure, hence the negation; pack relies on the same
    // convention.
    return !signer::signBundle(QFile::encodeName(root).toStdString(), secretKey, appId, version);
}

// The bytes of a zip archive holding the bundle folder at its top level.
inline QByteArray pack(const QString& root)
{
    const QString archive = root + QStringLiteral(".zip");
    if (signer::packBundle(QFile::encodeName(root).toStdString(),
                           QFile::encodeName(archive).toStdString()))
        return {};
    return readFile(archive);
}

} // namespace fixture
