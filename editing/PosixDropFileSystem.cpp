/*
 * Answers questions about dropped paths by asking the operating system directly. Each call turns
 * its path into native bytes first, and names read back go through the reverse conversion. The
 * methods share no state, and handles are closed by small owning types on every return path.
 * Failure is a value, not an exception: null for a path, listing or content that cannot be had,
 * false from the two type tests.
 */
#include "editing/PosixDropFileSystem.h"

#include "core/NativePath.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        // A failed open leaves -1 here, which must not reach close.
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A path as a file URL would give it back: without trailing slashes, except for the root.
QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}
} // namespace

std::optional<QString> PosixDropFileSystem::resolve(const QString& path) const
{
    const QByteArray native = nativePath(path);
    struct stat info;
    // lstat looks at the link itself, so a plain path keeps its own spelling and only a link is
    // replaced by its target.
    if (lstat(native.constData(), &info) != 0)
        return std::nullopt;
    if (!S_ISLNK(info.st_mode))
        return withoutTrailingSlashes(path);
    // Given a null buffer, realpath allocates the result with malloc, so free must release it.
    std::unique_ptr<char, decltype(&std::free)> target(realpath(native.constData(), nullptr),
                                                       &std::free);
    if (!target)
        return std::nullopt; // broken, or a cycle
    return pathFromNative(QByteArray(target.get()));
}

bool PosixDropFileSystem::isFile(const QString& path) const
{
    struct stat info;
    // stat follows links, so a link to a regular file counts as a file.
    return stat(nativePath(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixDropFileSystem::isDirectory(const QString& path) const
{
    struct stat info;
    return stat(nativePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<QList<DropFileSystem::Entry>>
PosixDropFileSystem::readDirectory(const QString& path) const
{
    DirHandle dir(opendir(nativePath(path).constData()));
    if (!dir)
        return std::nullopt;
    QList<Entry> entries;
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool descend = entry->d_type == DT_DIR;
        // Some file systems do not report a type here. Asking without following links gives the
        // same answer as d_type would: a link to a directory is listed but not marked for descent,
        // so a link cycle cannot trap a walk that relies on the mark.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            descend = fstatat(dirfd(dir.get()), name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISDIR(info.st_mode);
        }
        entries.append({pathFromNative(QByteArray(name)), descend});
    }
    return entries;
}

std::optional<QByteArray> PosixDropFileSystem::readFile(const QString& path, qint64 maxBytes) const
{
    // Non-blocking, so that a pipe or a device under a picture's name cannot hold the drop.
    FileDescriptor fd(open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info;
    // The checks use the open descriptor, so they describe the very file that is read. A negative
    // maxBytes means no limit; a file of exactly maxBytes passes.
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (maxBytes >= 0 && info.st_size > maxBytes))
        return std::nullopt;
    QByteArray data;
    data.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            // A signal interrupted the read before it got data, so it is tried again.
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        data.append(buffer, got);
        if (maxBytes >= 0 && data.size() > maxBytes) // it grew while being read
            return std::nullopt;
    }
    return data;
}
