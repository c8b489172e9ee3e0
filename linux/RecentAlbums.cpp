/*
 * Picks from the desktop's recent-files list the documents that this application entered and that
 * still exist, and returns the latest of them by modification time.
 */
#include "linux/RecentAlbums.h"

#include "core/FileKinds.h"
#include "core/NativePath.h"
#include "linux/FileUri.h"
#include "linux/GLibHandles.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <algorithm>
#include <unistd.h>
#include <vector>

QStringList recentAlbums(int limit)
{
    const QString xbel = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/recently-used.xbel");
    const glib::BookmarkFile bookmarks(g_bookmark_file_new());
    // A list that is missing or cannot be parsed counts as empty.
    if (!g_bookmark_file_load_from_file(bookmarks.get(), nativePath(xbel).constData(), nullptr))
        return {};

    const QByteArray app = QCoreApplication::applicationName().toUtf8();
    std::vector<std::pair<qint64, QString>> found;
    gsize count = 0;
    const glib::Strv uris(g_bookmark_file_get_uris(bookmarks.get(), &count));
    for (gsize i = 0; i < count; ++i) {
        const gchar* uri = uris.get()[i];
        // Matches by application name, so it must be the name under which the entries were
        // written.
        if (!g_bookmark_file_has_application(bookmarks.get(), uri, app.constData(), nullptr))
            continue;
        const QString path = pathOfFileUri(QByteArray(uri));
        if (FileKinds::kindOf(path, LetterCase::Exact) != FileKind::Document ||
            ::access(nativePath(path).constData(), F_OK) != 0)
            continue;
        GDateTime* when = g_bookmark_file_get_modified_date_time(bookmarks.get(), uri, nullptr);
        // GLib keeps ownership of the time, so it is not released here. An entry without one
        // counts as 0 and sorts last.
        const qint64 modified = when ? g_date_time_to_unix(when) : 0;
        found.emplace_back(modified, path);
    }
    // Stable, so entries of the same second keep the list's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    for (const auto& [modified, path] : found) {
        // Cut after sorting, so the oldest drop out; a limit of 0 or less gives none.
        if (paths.size() >= limit)
            break;
        paths << path;
    }
    return paths;
}
