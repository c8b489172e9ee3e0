#pragma once

#include <QString>
#include <optional>

namespace bundle {

// The application bundle the program `executable` belongs to: the folder above its bin/
// folder, when that folder's name ends in ".app" and it carries a MANIFEST (a regular file).
// None for a player installed among the system's folders or run from its build. The path
// must be resolved, as the kernel reports the running program (/proc/self/exe): through a
// link the bundle found would be the link's folder, not the one the program runs from.
std::optional<QString> containing(const QString& executable);

} // namespace bundle
