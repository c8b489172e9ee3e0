/*
 * Lists the places a file may be and loads the first module that offers the wanted symbol,
 * gathering each failure so that a later candidate still gets its turn.
 */
#include "core/ModuleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <dlfcn.h>

QStringList helperFileCandidates(const QString& file)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    return {bin.filePath(QStringLiteral(PLATTERLY_ENGINE_DIR_FROM_BIN "/") + file),
            bin.filePath(file)};
}

ModuleFile openModuleFile(const QStringList& candidates, const char* entry)
{
    QStringList tried;
    for (const QString& candidate : candidates) {
        if (!QFile::exists(candidate))
            continue;
        // RTLD_NOW makes an unresolved function fail here, where the next candidate can be tried,
        // not at its first call.
        void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried << QString::fromLocal8Bit(dlerror());
            continue;
        }
        // The module stays loaded, since the symbol points into it.
        if (void* symbol = dlsym(handle, entry))
            return {handle, symbol, {}};
        tried << candidate + QStringLiteral(": no ") + QString::fromLatin1(entry) +
                     QStringLiteral(" in it");
        dlclose(handle);
    }
    return {nullptr, nullptr,
            tried.isEmpty()
                ? QStringLiteral("no module in ") + candidates.join(QStringLiteral(", "))
                : tried.join(QStringLiteral("; "))};
}
