#pragma once

#include "app/DesktopServices.h"

// The user's freedesktop Trash ($XDG_DATA_HOME/Trash, or the volume's own).
class FreedesktopTrash : public Trash {
public:
    // Moves at once; the completion follows on the next turn of the event loop.
    void recycle(const QStringList& paths, std::function<void(bool)> completion) override;

    // The synchronous move of one file or folder.
    static bool moveToTrash(const QString& path);
};
