/*
 * Moves a folder without replacing what is at the destination: by a rename where that works, by
 * copy, rename and removal across file systems. The copy is built in a temporary folder beside the
 * destination, so the last step is again a rename and a half-made copy never shows under the final
 * name. The rename helper reports through errno, which move() reads to choose between giving up
 * and copying.
 */
#include "updater/BundleMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace bundle {
namespace {

namespace fs = std::filesystem;

// Any failure but ENOENT counts as existing, so a path that cannot be examined is treated as
// taken. A dangling link counts too, since lstat does not follow it.
bool exists(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 || errno != ENOENT;
}

// A rename that refuses to replace; errno tells why it failed.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors are final; errno stays as it is, so that move() can recognise EXDEV.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE.
    if (exists(to)) {
        // The lstat above succeeded or failed for its own reasons, so errno is set to what the
        // caller should see.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// Copies folders and regular files with their permissions; refuses anything else.
bool copyTree(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (!fs::create_directory(to, error))
        return false;
    for (fs::recursive_directory_iterator it(from, fs::directory_options::none, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The link itself is examined, not its target, so a symbolic link ends in the refusing
        // branch below. The iterator yields a folder before its contents, so the parent of each
        // target is already there.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return false;
        const fs::path target = to / it->path().lexically_relative(from);
        if (fs::is_directory(status))
            fs::create_directory(target, error);
        else if (fs::is_regular_file(status))
            fs::copy_file(it->path(), target, fs::copy_options::none, error);
        else
            return false;
        if (error)
            return false;
        fs::permissions(target, status.permissions(), error);
        if (error)
            return false;
    }
    // A folder that cannot be read ends the loop with the error set; without this check a partial
    // copy would pass for a whole one.
    if (error)
        return false;
    // The iterator does not yield the top folder, so its permissions are copied here.
    fs::permissions(to, fs::symlink_status(from, error).permissions(), error);
    return !error;
}

} // namespace

bool move(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (renameNoReplace(source, target))
        return true;
    if (errno != EXDEV || exists(target))
        return false;

    // Another file system: copy beside the destination, then put it in place in one step.
    const QString parent = QFileInfo(to).absolutePath();
    QTemporaryDir staging(parent + QStringLiteral("/.") + QFileInfo(to).fileName() +
                          QStringLiteral("-XXXXXX"));
    if (!staging.isValid())
        return false;
    // The copy goes one level inside the staging folder, which QTemporaryDir deletes with whatever
    // is left in it on every return.
    const QByteArray copy = QFile::encodeName(staging.filePath(QFileInfo(to).fileName()));
    if (!copyTree(fs::path(source.toStdString()), fs::path(copy.toStdString())) ||
        !renameNoReplace(copy, target))
        return false;
    std::error_code error;
    // The new copy is already in place, so a source that cannot be removed entirely does not turn
    // the move into a failure.
    fs::remove_all(fs::path(source.toStdString()), error);
    return true;
}

} // namespace bundle
