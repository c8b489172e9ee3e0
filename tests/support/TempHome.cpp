/*
 * Points HOME and the XDG variables into a temporary folder and puts the old values back on
 * destruction. The environment belongs to the whole process, so objects whose lives overlap must
 * end in reverse order.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QStandardPaths>

namespace {
const char* const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME"};
}

TempHome::TempHome()
{
    // Saved before the first change, or the destructor would restore the temporary paths.
    for (const char* name : variables)
        saved_[name] = qgetenv(name);
    const QString home = dir_.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    for (const char* sub : {".config", ".local/share", ".cache", ".local/state"})
        QDir(home).mkpath(QString::fromLatin1(sub));
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : saved_) {
        // Null marks a variable that was not set before; it is removed, not left as an empty
        // string.
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}
