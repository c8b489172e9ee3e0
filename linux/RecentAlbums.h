#pragma once

#include <QStringList>

// The album documents this player entered in the desktop's recent-files list, newest first,
// as local paths. Those whose files are gone are left out.
QStringList recentAlbums(int limit = 10);
