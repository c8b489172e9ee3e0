/*
 * Adds documents to the desktop's shared recent-files list without holding up the caller.
 * noteNewRecentDocument settles the URI and the list's path, then queues a job in which note loads
 * the whole list under a lock, adds the entry, trims it and replaces the file. A step that fails
 * ends the job quietly, and the caller is not told.
 */
#include "linux/GLibRecentDocuments.h"

#include "core/FileKinds.h"
#include "linux/FileUri.h"
#include "linux/GLibHandles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
// Forgets the entries with the oldest change beyond the cap.
void trim(GBookmarkFile* bookmarks)
{
    gsize count = 0;
    const glib::Strv uris(g_bookmark_file_get_uris(bookmarks, &count));
    if (count <= gsize(GLibRecentDocuments::MaxEntries))
        return;
    std::vector<std::pair<gint64, const gchar*>> byAge;
    for (gsize i = 0; i < count; ++i) {
        GDateTime* modified =
            g_bookmark_file_get_modified_date_time(bookmarks, uris.get()[i], nullptr);
        // An entry without a date counts as 0 and so goes among the first. The pointers belong to
        // uris, whose strings are copies, so they outlast the removals below.
        byAge.emplace_back(modified ? g_date_time_to_unix(modified) : 0, uris.get()[i]);
    }
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Two entries over the cap means the first two in age order go; equal ages keep the list's own
    // order.
    for (gsize i = 0; i < count - gsize(GLibRecentDocuments::MaxEntries); ++i)
        g_bookmark_file_remove_item(bookmarks, byAge[i].second, nullptr);
}

// Adds the document to the list in the file (see the class).
void note(const QString& file, const QByteArray& uri)
{
    QDir().mkpath(QFileInfo(file).absolutePath());

    // The lock other Qt-based writers of the list take; GTK takes none.
    QLockFile lock(file + QStringLiteral(".lock"));
    // After a tenth of a second without the lock this note is dropped, so a stuck writer cannot
    // hold up the queue.
    if (!lock.tryLock(100))
        return;

    const QByteArray name = QFile::encodeName(file);
    const glib::BookmarkFile bookmarks(g_bookmark_file_new());
    GError* rawError = nullptr;
    if (!g_bookmark_file_load_from_file(bookmarks.get(), name.constData(), &rawError)) {
        const glib::Error error(rawError);
        // A list that is there but not understood is someone's data: leave it as it is.
        if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT))
            return;
    }
    // Creates the entry if the URI is new; a document already listed is updated, not doubled.
    g_bookmark_file_set_mime_type(bookmarks.get(), uri.constData(), FileKinds::DocumentMimeType);
    g_bookmark_file_add_application(bookmarks.get(), uri.constData(), "Platterly", "platterly %u");
    // Trimmed after the addition, so that the new entry counts towards the cap.
    trim(bookmarks.get());

    gsize length = 0;
    const glib::String data(g_bookmark_file_to_data(bookmarks.get(), &length, nullptr));
    if (!data)
        return;
    // The consistent mode writes a temporary file and renames it into place, so a reader taking no
    // lock sees the old list or the new one, never half of one.
    g_file_set_contents_full(name.constData(), data.get(), gssize(length),
                             G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}
} // namespace

GLibRecentDocuments::GLibRecentDocuments(QString file) : file_(std::move(file))
{
    // A single thread runs the notes one after another, so two of them never load and rewrite the
    // list at once.
    writer_.setMaxThreadCount(1);
    writer_.setThreadPriority(QThread::IdlePriority);
}

GLibRecentDocuments::~GLibRecentDocuments()
{
    waitForIdle();
}

void GLibRecentDocuments::noteNewRecentDocument(const QString& path)
{
    QByteArray uri = fileUri(path);
    if (uri.isEmpty())
        return;
    QString file = file_.isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/recently-used.xbel")
                       : file_;
    // The job owns its strings and touches no member of this object.
    writer_.start([file = std::move(file), uri = std::move(uri)] { note(file, uri); });
}
