/*
 * Opens a file with mpg123 when that decoder claims it, and otherwise, or when mpg123 fails to
 * open it, with FFmpeg.
 */
#include "audio/mpg123/Mpg123Decoder.h"
#include "audio/pcm/Decoder.h"
#include "core/NativePath.h"
#include "core/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

AudioResult<std::unique_ptr<Decoder>> Decoder::open(const QString& path)
{
    // A file that cannot be read needs no decoder library to fail.
    UniqueFd fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid())
        return AudioError{QStringLiteral("open"), QString::fromLocal8Bit(std::strerror(errno))};
    if (Mpg123Decoder::claims(fd.get())) {
        if (auto mp3 = Mpg123Decoder::open(std::move(fd)))
            return mp3;
    }
    // FFmpeg gets the path, since the descriptor may already have been moved away.
    return openWithFfmpeg(path);
}
