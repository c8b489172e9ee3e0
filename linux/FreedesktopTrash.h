#pragma once

#include "core/DesktopServices.h"

#include <QHash>

// The user's freedesktop Trash ($XDG_DATA_HOME/Trash, or the volume's own).
class FreedesktopTrash : public Trash {
public:
    // Moves at once; the completion follows on the next turn of the event loop.
    void recycle(const QStringList& paths, std::function<void(bool)> completion) override;
    bool putBack(const QString& path) override;

    // The synchronous move of one file or folder; where it went in the Trash in *pathInTrash.
    static bool moveToTrash(const QString& path, QString* pathInTrash = nullptr);

private:
    QHash<QString, QString> taken_; // absolute path -> where it is in the Trash
};
