#include "linux/RunningProgram.h"

#include <QFile>
#include <climits>
#include <unistd.h>

QString runningProgramPath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
        return {};
    const QByteArray path(buffer, length);
    // The kernel marks a program whose file is gone; whatever is at that path now is not it.
    if (!path.startsWith('/') || path.endsWith(" (deleted)"))
        return {};
    return QFile::decodeName(path);
}
