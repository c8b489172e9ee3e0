#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What drop intake asks of the file system. It exists so that the intake's rules can be tested
// against failures a test cannot provoke with real files (a folder that cannot be read, when
// the tests run as root). Paths are lossless strings (core/NativePath.h).
//
// Any thread: a drop is examined on worker threads, several at once.
class DropFileSystem {
public:
    struct Entry {
        QString name; // one path component, never "." or ".."
        bool descend; // a real folder, not a link to one
    };

    virtual ~DropFileSystem() = default;

    // A symbolic link gives its target's canonical path (links all the way resolved); any other
    // existing item gives its own path. A broken link, a link cycle or a missing item gives none.
    virtual std::optional<QString> resolve(const QString& path) const = 0;
    // Whether the path is a folder, following links; false when it does not exist.
    virtual bool isDirectory(const QString& path) const = 0;
    // The entries of one folder in no particular order, hidden ones included; none when the
    // folder cannot be read.
    virtual std::optional<QList<Entry>> readDirectory(const QString& path) const = 0;
    // The whole content of a file; none when it cannot be read or is larger than maxBytes
    // (when that is not negative).
    virtual std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes = -1) const = 0;
    // Whether the path is a regular file, following links.
    virtual bool isFile(const QString& path) const = 0;
};
