#include "linux/RecentAlbums.h"

#include "core/NativePath.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
struct BookmarksDeleter {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};
struct StrvDeleter {
    void operator()(gchar** v) const { g_strfreev(v); }
};
} // namespace

QStringList recentAlbums(int limit)
{
    const QString xbel = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/recently-used.xbel");
    std::unique_ptr<GBookmarkFile, BookmarksDeleter> bookmarks(g_bookmark_file_new());
    if (!g_bookmark_file_load_from_file(bookmarks.get(), nativePath(xbel).constData(), nullptr))
        return {};

    const QByteArray app = QCoreApplication::applicationName().toUtf8();
    std::vector<std::pair<qint64, QString>> found;
    gsize count = 0;
    std::unique_ptr<gchar*, StrvDeleter> uris(g_bookmark_file_get_uris(bookmarks.get(), &count));
    for (gsize i = 0; i < count; ++i) {
        const gchar* uri = uris.get()[i];
        if (!g_bookmark_file_has_application(bookmarks.get(), uri, app.constData(), nullptr))
            continue;
        gchar* filename = g_filename_from_uri(uri, nullptr, nullptr);
        if (!filename)
            continue;
        const QString path = pathFromNative(QByteArray(filename));
        g_free(filename);
        if (!path.endsWith(QStringLiteral(".album")) || ::access(nativePath(path).constData(), F_OK) != 0)
            continue;
        GDateTime* when = g_bookmark_file_get_modified_date_time(bookmarks.get(), uri, nullptr);
        const qint64 modified = when ? g_date_time_to_unix(when) : 0;
        found.emplace_back(modified, path);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    for (const auto& [modified, path] : found) {
        if (paths.size() >= limit)
            break;
        paths << path;
    }
    return paths;
}
