#include "linux/XdgStateStore.h"

#include "core/InterfaceThread.h"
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
    writer_.setMaxThreadCount(1);
}

XdgStateStore::~XdgStateStore()
{
    // The queued tasks use this object, so they must finish while its members still exist.
    waitForIdle();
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
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    {
        const QMutexLocker lock(&mutex_);
        if (const auto saved = pending_.constFind(name); saved != pending_.cend())
            return *saved;
    }
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxStateSize)
        return std::nullopt;
    // What the file holds (it is replaced whole, never written in place): a read of the limit
    // itself would first take that much memory.
    return file.readAll();
}

bool XdgStateStore::save(const QString& name, const QByteArray& bytes)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    {
        const QMutexLocker lock(&mutex_);
        const bool waiting = pending_.contains(name);
        pending_.insert(name, bytes);
        if (waiting) // the write under way or queued takes the newest bytes
            return true;
    }
    writer_.start([this, name] { write(name); });
    return true;
}

void XdgStateStore::write(const QString& name)
{
    for (;;) {
        QByteArray bytes;
        {
            const QMutexLocker lock(&mutex_);
            // Copied under the lock and written without it, so save and load do not wait for the
            // disk.
            bytes = pending_.value(name);
        }
        const QString error = QDir().mkpath(folder_) ? writeFileAtomically(path(name), bytes)
                                                     : QStringLiteral("the folder cannot be made");
        if (!error.isEmpty())
            qWarning("Platterly: %s could not be saved: %s", qUtf8Printable(path(name)),
                     qUtf8Printable(error));
        const QMutexLocker lock(&mutex_);
        // Comparing and removing under one lock loses no save: one that came earlier differs here
        // and is written by another pass, one that comes later finds no entry and queues a new
        // task.
        if (pending_.value(name) == bytes) {
            pending_.remove(name);
            return;
        }
        // Saved again meanwhile: write the newer bytes.
    }
}
