#pragma once

#include "documents/StateStore.h"

#include <QString>

// The player's state files in the user's XDG state folder: $XDG_STATE_HOME/platterly/NAME.json,
// ~/.local/state standing in for an unset or relative XDG_STATE_HOME. Written atomically.
class XdgStateStore : public StateStore {
public:
    // folder: where the files go; empty for the XDG state folder.
    explicit XdgStateStore(QString folder = {});

    std::optional<QByteArray> load(const QString& name) const override;
    bool save(const QString& name, const QByteArray& bytes) override;

    const QString& folder() const { return folder_; }
    // $XDG_STATE_HOME/platterly, or ~/.local/state/platterly.
    static QString defaultFolder();

private:
    QString path(const QString& name) const;

    QString folder_;
};
