#pragma once

#include <QString>

// Moving an application bundle into place. Blocks while it copies, so callers run it off
// the interface thread.
namespace bundle {

// Moves the folder `from` to `to`, which must not exist yet. Within one file system this is a
// rename; across file systems the folder is copied beside `to`, renamed into place and then
// removed at `from`. On failure nothing is left at `to` and `from` is as it was.
bool move(const QString& from, const QString& to);

} // namespace bundle
