/*
 * Notes documents through the writer under test and reads the resulting recently-used.xbel back,
 * mostly with GLib's own bookmark parser. A test seeds the list with put(), or starts without one,
 * notes one or more paths, then calls content() or load(). Both wait for the writer to go idle
 * before they open the file. The list lies under the fixture's home, and the expected URIs are
 * built from that same path.
 */
#include "core/NativePath.h"
#include "linux/GLibRecentDocuments.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// A well-formed list with one entry that belongs to another application. Used whole, it shows
// whether a foreign entry survives; cut in half, it serves as malformed input.
const QByteArray Foreign =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\" "
    "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
    " xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "<bookmark href=\"file:///home/u/letter.odt\" added=\"2024-01-02T10:00:00Z\""
    " modified=\"2024-01-02T10:00:00Z\" visited=\"2024-01-02T10:00:00Z\">\n"
    "<info><metadata owner=\"http://freedesktop.org\">"
    "<mime:mime-type type=\"application/vnd.oasis.opendocument.text\"/>"
    "<bookmark:applications><bookmark:application name=\"Writer\" exec=\"&apos;writer %u&apos;\""
    " timestamp=\"1704189600\" count=\"3\"/></bookmark:applications>"
    "</metadata></info></bookmark>\n"
    "</xbel>\n";

struct Recent : ::testing::Test {
    TempHome home;
    // The initialiser calls home, so home has to stay declared before it. Members are built in the
    // order they are declared.
    QString list = home.file(QStringLiteral(".local/share/recently-used.xbel"));
    GLibRecentDocuments recent;

    void put(const QByteArray& bytes)
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray content()
    {
        // Reading before the writer is idle could show the list as it was before the note. A list
        // that can't be opened comes back as empty bytes, just like an empty file.
        recent.waitForIdle();
        QFile file(list);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opens the list as GLib's readers do.
    GBookmarkFile* load()
    {
        recent.waitForIdle();
        // The caller owns the returned object and releases it with g_bookmark_file_free. A failed
        // load is recorded but doesn't stop the test, so the object is returned either way.
        GBookmarkFile* bookmarks = g_bookmark_file_new();
        EXPECT_TRUE(g_bookmark_file_load_from_file(bookmarks, QFile::encodeName(list), nullptr));
        return bookmarks;
    }
};
} // namespace

TEST_F(Recent, KeepsForeignEntriesAndCountsOurs)
{
    put(Foreign);
    const QString doc = home.file(QStringLiteral("My Album.album"));
    recent.noteNewRecentDocument(doc);
    // The same path again must raise the count of its entry, not add another: one foreign entry
    // and one of ours make 2, and our count is 2.
    recent.noteNewRecentDocument(doc);

    GBookmarkFile* bookmarks = load();
    // Just the file name is spelled escaped here. The home path goes in as it is, so it must hold
    // no character that a URI escapes.
    const QByteArray uri = "file://" + QFile::encodeName(home.path()) + "/My%20Album.album";
    EXPECT_EQ(g_bookmark_file_get_size(bookmarks), 2);
    EXPECT_TRUE(
        g_bookmark_file_has_application(bookmarks, "file:///home/u/letter.odt", "Writer", nullptr));
    guint count = 0;
    ASSERT_TRUE(g_bookmark_file_get_application_info(bookmarks, uri.constData(), "Platterly",
                                                     nullptr, &count, nullptr, nullptr));
    EXPECT_EQ(count, 2u);
    gchar* mime = g_bookmark_file_get_mime_type(bookmarks, uri.constData(), nullptr);
    EXPECT_STREQ(mime, "application/x-platterly-album");
    // GLib returns the type as a newly allocated string, which the caller frees.
    g_free(mime);
    g_bookmark_file_free(bookmarks);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &info), 0);
    // The mask drops the file type bits. put() created the list with default permissions, so the
    // note must leave it readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Recent, MalformedListIsLeftUntouched)
{
    // Half of the text has lost at least the closing xbel tag, so it can't parse. The list must
    // then keep its bytes exactly, and the new entry is given up.
    const QByteArray broken = Foreign.left(Foreign.size() / 2);
    put(broken);
    recent.noteNewRecentDocument(home.file(QStringLiteral("a.album")));
    EXPECT_EQ(content(), broken);
}

TEST_F(Recent, MissingListIsCreated)
{
    QFile::remove(list);
    recent.noteNewRecentDocument(home.file(QStringLiteral("a.album")));
    GBookmarkFile* bookmarks = load();
    EXPECT_EQ(g_bookmark_file_get_size(bookmarks), 1);
    g_bookmark_file_free(bookmarks);
}

// The entry is keyed exactly as GLib's own writers key it, or the list gets duplicates.
TEST_F(Recent, AwkwardNamesAreSpelledAsGLibSpellsThem)
{
    // Raw file name bytes beside their expected URI form. Bytes outside ASCII are escaped one by
    // one, so é in UTF-8 gives %C3%A9 and the single Latin-1 byte E9 gives %E9. The & stays as it
    // is, while % itself becomes %25.
    const struct {
        const char* name;
        const char* escaped;
    } names[] = {{"a b.album", "a%20b.album"},
                 {"#1.album", "%231.album"},
                 {"[x].album", "%5Bx%5D.album"},
                 {"a;b.album", "a%3Bb.album"},
                 {"Café.album", "Caf%C3%A9.album"},
                 {"50% & more.album", "50%25%20&%20more.album"},
                 {"Caf\xe9 in Latin-1.album", "Caf%E9%20in%20Latin-1.album"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        // The path is built from bytes, since the Latin-1 name isn't valid UTF-8 and its E9 has to
        // survive the way through QString. Entries pile up in one list over the loop, so each pass
        // looks for its own URI and not for a count.
        recent.noteNewRecentDocument(pathFromNative(QFile::encodeName(home.path()) + '/' + n.name));
        GBookmarkFile* bookmarks = load();
        const QByteArray uri = "file://" + QFile::encodeName(home.path()) + '/' + n.escaped;
        EXPECT_TRUE(g_bookmark_file_has_item(bookmarks, uri.constData()));
        g_bookmark_file_free(bookmarks);
    }
}

TEST_F(Recent, KeepsTheNewestThousand)
{
    // Entries of another application, each a second newer than the one before.
    QByteArray many =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
        "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n";
    // UTC times end in Z in ISO form: entry 0 gets 2020-01-01T00:00:00Z and entry 1004 gets
    // 00:16:44Z.
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 1005; ++i) {
        const QByteArray when = start.addSecs(i).toString(Qt::ISODate).toLatin1();
        many += "<bookmark href=\"file:///old/" + QByteArray::number(i) + "\" added=\"" + when +
                "\" modified=\"" + when + "\" visited=\"" + when +
                "\"><info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>"
                "<bookmark:application name=\"Other\" exec=\"other %u\" modified=\"" +
                when + "\" count=\"1\"/></bookmark:applications></metadata></info></bookmark>\n";
    }
    many += "</xbel>\n";
    put(many);
    GBookmarkFile* bookmarks = load();
    // Proves that GLib accepts the seed with all its entries; otherwise the count after the note
    // would say nothing about trimming.
    ASSERT_EQ(g_bookmark_file_get_size(bookmarks), 1005);
    g_bookmark_file_free(bookmarks);

    const QString doc = home.file(QStringLiteral("new.album"));
    recent.noteNewRecentDocument(doc);
    bookmarks = load();
    // The 1005 old entries and the new one make 1006, which must be cut to MaxEntries. The new one
    // stays and the oldest, /old/0, goes.
    EXPECT_EQ(g_bookmark_file_get_size(bookmarks), GLibRecentDocuments::MaxEntries);
    EXPECT_TRUE(g_bookmark_file_has_item(
        bookmarks, ("file://" + QFile::encodeName(home.path()) + "/new.album").constData()));
    EXPECT_FALSE(g_bookmark_file_has_item(bookmarks, "file:///old/0"));
    g_bookmark_file_free(bookmarks);
}
