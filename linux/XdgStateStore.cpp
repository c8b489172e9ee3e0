#include "linux/XdgStateStore.h"

#include "documents/AtomicFile.h"

#include <QDir>
#include <QFile>

namespace {
// A state file is small; anything much larger is not ours.
constexpr qint64 MaxStateSize = 64 * 1024 * 1024;
} // namespace

XdgStateStore::XdgStateStore(QString folder)
    : folder_(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

QString XdgStateStore::defaultFolder()
{
    // A relative XDG_STATE_HOME is invalid and ignored, as the freedesktop base folders rule.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/platterly");
}

QString XdgStateStore::path(const QString& name) const
{
    return folder_ + u'/' + name + QStringLiteral(".json");
}

std::optional<QByteArray> XdgStateStore::load(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxStateSize)
        return std::nullopt;
    return file.read(MaxStateSize);
}

bool XdgStateStore::save(const QString& name, const QByteArray& bytes)
{
    if (!QDir().mkpath(folder_))
        return false;
    return writeFileAtomically(path(name), bytes).isEmpty();
}
