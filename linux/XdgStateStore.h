#pragma once

#include "documents/StateStore.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QThreadPool>

// The player's state files in the user's XDG state folder: $XDG_STATE_HOME/platterly/NAME.json,
// ~/.local/state standing in for an unset or relative XDG_STATE_HOME. Written atomically, on a
// thread of its own: a write waits for the disk (fsync), and one comes every few seconds while
// music plays. A load sees what was saved even while it is still being written; only the newest
// of several saves of a name that wait is written. A save that cannot be written is logged.
class XdgStateStore : public StateStore {
public:
    // folder: where the files go; empty for the XDG state folder.
    explicit XdgStateStore(QString folder = {});
    // Waits for the saves still being written.
    ~XdgStateStore() override;

    std::optional<QByteArray> load(const QString& name) const override;
    // True once the bytes are taken for writing.
    bool save(const QString& name, const QByteArray& bytes) override;
    // Waits until every save so far is written.
    void waitForIdle() { writer_.waitForDone(); }

    const QString& folder() const { return folder_; }
    // $XDG_STATE_HOME/platterly, or ~/.local/state/platterly.
    static QString defaultFolder();

private:
    QString path(const QString& name) const;
    void write(const QString& name); // on the writing thread

    QString folder_;
    mutable QMutex mutex_;
    QHash<QString, QByteArray> pending_; // saved, not yet all written; under mutex_
    QThreadPool writer_;                 // one thread, so writes of a name keep their order
};
