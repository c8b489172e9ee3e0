#pragma once

#include "editing/DropFileSystem.h"

// The real file system, through the byte-exact POSIX calls, so that names that are not valid
// UTF-8 come back as the very same files.
class PosixDropFileSystem : public DropFileSystem {
public:
    std::optional<QString> resolve(const QString& path) const override;
    bool isDirectory(const QString& path) const override;
    std::optional<QList<Entry>> readDirectory(const QString& path) const override;
    std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes = -1) const override;
    bool isFile(const QString& path) const override;
};
