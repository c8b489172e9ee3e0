/*
 * Opens a path as a TagLib stream once its descriptor proves to be a regular file.
 */
#include "linux/TagLibStream.h"

#include "core/NativePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<TagLib::FileStream> openTagStream(const QString& path)
{
    // O_NONBLOCK keeps open itself from waiting on a pipe without a writer, before fstat can
    // refuse it.
    const int fd = open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    auto stream = std::make_unique<TagLib::FileStream>(fd, true); // owns fd once open
    if (!stream->isOpen()) {
        close(fd);
        return nullptr;
    }
    return stream;
}
