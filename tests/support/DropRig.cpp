/*
 * Sets up the drop tests' folder and lists the album in paths relative to it.
 */
#include "support/DropRig.h"

#include "core/NativePath.h"

#include <cstdlib>

DropFolder::DropFolder()
{
    // Given a null buffer, realpath allocates the result, so it is freed once QByteArray has
    // copied it.
    char* real = ::realpath(nativePath(dir.path()).constData(), nullptr);
    root = pathFromNative(QByteArray(real));
    std::free(real);
}

QStringList DropFolder::trackPaths() const
{
    QStringList paths;
    for (const TrackRecord& record : bank.arrangedObjects())
        paths << relative(record.value(TrackKey::Path));
    return paths;
}
