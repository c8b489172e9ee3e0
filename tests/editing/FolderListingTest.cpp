// What the Add Music panel lists of a real folder, how it orders names and what it makes of a
// typed name; and that its reader answers only the latest request.
#include "editing/FolderListing.h"

#include "core/NativePath.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
// Builds real folders, with links, a pipe, locked folders and names that are not UTF-8, and checks
// how FolderListings lists, sorts and resolves them. Its functions are called directly for
// listings, natural order and typed text, where typedNames splits the text, typedPath resolves
// each name and examine decides whether to open, take or report missing. FolderReader does the
// same work in the background and answers through callbacks, so those tests run the event loop
// until the answers arrive. This list holds the extensions a file must have to be listed.
const QStringList types{QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("ogg"),
                        QStringLiteral("cue")};

// A temporary folder whose root is kept as bytes, so tests can create names that no UTF-8 string
// could express. The root is declared after dir because it is initialised from it.
struct Folder {
    QTemporaryDir dir;
    QByteArray root = QFile::encodeName(dir.path());
    // Qt's own removal decodes names, so names that are not UTF-8 would stay.
    ~Folder() { std::filesystem::remove_all(root.toStdString()); }
    // With no argument this is the root itself without a trailing slash, the form in which a
    // listing reports its folder.
    QString path(const QByteArray& relative = {}) const
    {
        return pathFromNative(relative.isEmpty() ? root : root + '/' + relative);
    }
};

QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// Goes through the same byte conversion as path(), so a Latin-1 name such as caf\xe9.mp3 can be
// compared with a listed one without loss.
FolderEntry file(const char* name)
{
    return {pathFromNative(name), false};
}
FolderEntry folder(const char* name)
{
    return {pathFromNative(name), true};
}
} // namespace

TEST(AddMusicFolder, ListsFoldersThenTheAllowedFilesInNaturalOrderAsTheirBytes)
{
    Folder f;
    enum Kind { File, Dir, LinkToDir, LinkToFile, BrokenLink, Fifo, Locked };
    // Of these 21 items 14 are listed. The hidden file and folder, notes.txt, README, the broken
    // link and the pipe are left out, and so is the file called mp3, whose name has no extension
    // at all.
    const struct {
        const char* name;
        Kind kind;
    } items[] = {
        {"Track 10.flac", File},
        {"track 2.mp3", File},
        {"Track 1.FLAC", File},
        {"caf\xe9.mp3", File}, // Latin-1
        {"zo\xc3\xab.ogg", File},
        {"album.cue", File},
        {".hidden.mp3", File},
        {".Hidden Folder", Dir},
        {"notes.txt", File},
        {"README", File},
        {"mp3", File},
        {"b folder", Dir},
        {"A folder", Dir},
        {"10 Years", Dir},
        {"9 Lives", Dir},
        {"d\xe9j\xe0 vu", Dir}, // Latin-1
        {"Linked", LinkToDir},
        {"linked.mp3", LinkToFile},
        {"broken.mp3", BrokenLink},
        {"pipe.mp3", Fifo},
        {"Locked", Locked},
    };
    for (const auto& item : items) {
        const QByteArray path = f.root + '/' + item.name;
        switch (item.kind) {
        case File:
            // If open fails it returns -1, and closing -1 fails too, so one assertion covers both
            // calls.
            ASSERT_EQ(close(open(path.constData(), O_CREAT | O_WRONLY, 0644)), 0);
            break;
        case Dir:
            ASSERT_EQ(mkdir(path.constData(), 0755), 0);
            break;
        case Locked:
            // Mode 0 forbids reading the folder, but its parent can still tell that it is one, so
            // it belongs in the listing.
            ASSERT_EQ(mkdir(path.constData(), 0), 0);
            break;
        case LinkToDir:
            // The target is relative, so it is resolved from the folder that holds the link,
            // wherever the temporary folder lies.
            ASSERT_EQ(symlink("A folder", path.constData()), 0);
            break;
        case LinkToFile:
            ASSERT_EQ(symlink("track 2.mp3", path.constData()), 0);
            break;
        case BrokenLink:
            ASSERT_EQ(symlink("nowhere.mp3", path.constData()), 0);
            break;
        case Fifo:
            // Its name ends in an allowed extension, so only its type can keep it out. Opening a
            // pipe to read would normally block until a writer came.
            ASSERT_EQ(mkfifo(path.constData(), 0644), 0);
            break;
        }
    }

    const FolderListing listing = FolderListings::list(f.path(), types);
    EXPECT_EQ(listing.error, 0);
    EXPECT_EQ(listing.folder, f.path());
    // Folders come first, and each group is sorted on its own. Numbers compare by value (9 before
    // 10, Track 2 before Track 10) and case is ignored both in names and in the extension .FLAC.
    // Links are placed by what they lead to: Linked is among the folders, linked.mp3 among the
    // files.
    const QList<FolderEntry> expected{
        folder("9 Lives"),       folder("10 Years"),     folder("A folder"),   folder("b folder"),
        folder("d\xe9j\xe0 vu"), folder("Linked"),       folder("Locked"),     file("album.cue"),
        file("caf\xe9.mp3"),     file("linked.mp3"),     file("Track 1.FLAC"), file("track 2.mp3"),
        file("Track 10.flac"),   file("zo\xc3\xab.ogg"),
    };
    EXPECT_EQ(listing.entries, expected);
    // The listed names open the very files.
    for (const FolderEntry& entry : listing.entries) {
        struct stat info;
        // stat follows links and needs no permission on the item itself, so it succeeds for the
        // locked folder too. It fails if a single byte of a name was changed on the way.
        EXPECT_EQ(stat(nativePath(f.path() + u'/' + entry.name).constData(), &info), 0)
            << readablePath(entry.name).toStdString();
    }
    EXPECT_EQ(FolderListings::list(f.path("Linked"), types).error, 0) << "a link opens";
}

TEST(AddMusicFolder, AFolderThatCannotBeReadSaysWhy)
{
    Folder f;
    ASSERT_EQ(mkdir((f.root + "/Locked").constData(), 0), 0);
    ASSERT_EQ(close(open((f.root + "/a.mp3").constData(), O_CREAT | O_WRONLY, 0644)), 0);
    const struct {
        QByteArray name;
        int error;
    } cases[] = {
        {"gone", ENOENT},
        {"a.mp3", ENOTDIR},
        // Permissions do not hold the superuser back.
        {"Locked", geteuid() == 0 ? 0 : EACCES},
    };
    // For the superuser the locked folder opens without an error, but it is empty, so the check
    // for no entries holds in that case too.
    for (const auto& c : cases) {
        const FolderListing listing = FolderListings::list(f.path(c.name), types);
        EXPECT_EQ(listing.error, c.error) << c.name.constData();
        EXPECT_TRUE(listing.entries.isEmpty()) << c.name.constData();
    }
}

TEST(AddMusicFolder, NaturalOrderIsTotalAndIgnoresCase)
{
    const struct {
        const char* before;
        const char* after;
    } pairs[] = {
        {"2", "10"},
        {"Track 2", "track 10"},
        {"track 9.flac", "Track 10.flac"},
        {"a", "B"},
        {"B", "c"},
        {"Disc 1 Track 12", "Disc 2 Track 1"},
        {"9 Lives", "Alive"}, // numbers before words
        {"x", "x1"},          // a prefix first
        {"007", "7"},         // the same number: an order all the same
        {"ABBA", "abba"},     // the same letters: an order all the same
    };
    // Sorting needs a strict order: a pair must not be less both ways, and nothing may be less
    // than itself. Pairs like 007 and 7 also need a fixed order, or two such files could change
    // places between listings.
    for (const auto& pair : pairs) {
        const QString a = pathFromNative(pair.before), b = pathFromNative(pair.after);
        EXPECT_TRUE(FolderListings::naturalLess(a, b)) << pair.before << " < " << pair.after;
        EXPECT_FALSE(FolderListings::naturalLess(b, a)) << pair.after << " < " << pair.before;
        EXPECT_FALSE(FolderListings::naturalLess(a, a)) << pair.before;
    }
}

TEST(AddMusicFolder, TypedNamesArePathsInTheFolderOrHome)
{
    const QString folder = QStringLiteral("/music/Rock"), home = QStringLiteral("/home/u");
    // Text is split only when all of it is quoted names, so an unclosed quote or a stray word
    // leaves it as one name, quotes included. Only a lone ~ or a leading ~/ means home; ~user is
    // an ordinary name. Dots are resolved in the text: /music/Rock/../Jazz/./x.flac becomes
    // /music/Jazz/x.flac.
    const struct {
        const char* text;
        QStringList names;
        QStringList paths;
    } cases[] = {
        {"z.wav", strings({"z.wav"}), strings({"/music/Rock/z.wav"})},
        {"  Album B  ", strings({"Album B"}), strings({"/music/Rock/Album B"})},
        {"\"Album B\" \"z.wav\"", strings({"Album B", "z.wav"}),
         strings({"/music/Rock/Album B", "/music/Rock/z.wav"})},
        {"\"one\"", strings({"one"}), strings({"/music/Rock/one"})},
        {"\"unclosed", strings({"\"unclosed"}), strings({"/music/Rock/\"unclosed"})},
        {"\"a\" b", strings({"\"a\" b"}), strings({"/music/Rock/\"a\" b"})},
        {"~", strings({"~"}), strings({"/home/u"})},
        {"~/Music/", strings({"~/Music/"}), strings({"/home/u/Music"})},
        {"~user", strings({"~user"}), strings({"/music/Rock/~user"})},
        {"../Jazz/./x.flac", strings({"../Jazz/./x.flac"}), strings({"/music/Jazz/x.flac"})},
        {"//srv//share/", strings({"//srv//share/"}), strings({"/srv/share"})},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        const QStringList names = FolderListings::typedNames(QString::fromUtf8(c.text));
        EXPECT_EQ(names, c.names) << c.text;
        QStringList paths;
        for (const QString& name : names)
            paths << FolderListings::typedPath(name, folder, home);
        EXPECT_EQ(paths, c.paths) << c.text;
    }
}

TEST(AddMusicFolder, ATypedFolderOpensWithASlashAndIsTakenWithout)
{
    Folder f;
    ASSERT_TRUE(QDir(f.path()).mkpath(QStringLiteral("Album B")));
    ASSERT_EQ(close(open((f.root + "/z.mp3").constData(), O_CREAT | O_WRONLY, 0644)), 0);
    const QString album = f.path("Album B"), z = f.path("z.mp3");
    // The current folder is Album B and home is its parent, so ".." and "~" lead to the same
    // place, and "../Album B" names the current folder itself.
    const QString home = f.path(), in = album;
    // A single folder opens if typed with a final slash, or as ".." or "~"; among several names it
    // is taken instead. One missing name spoils the whole choice: the answer then holds only that
    // name, as typed, and not the file that was found.
    const struct {
        const char* text;
        TypedChoice::Kind kind;
        QStringList paths;
    } cases[] = {
        {"../Album B", TypedChoice::Take, {album}},
        {"../Album B/", TypedChoice::Open, {album}},
        {"..", TypedChoice::Open, {home}},
        {"~", TypedChoice::Open, {home}},
        {"~/z.mp3", TypedChoice::Take, {z}},
        {"../z.mp3/", TypedChoice::Take, {z}}, // a file is no folder to open
        {"\"../z.mp3\" \"..\"", TypedChoice::Take, {z, home}},
        {"\"../z.mp3\" \"nothing\"", TypedChoice::Missing, strings({"nothing"})},
        {"nothing.mp3", TypedChoice::Missing, strings({"nothing.mp3"})},
    };
    for (const auto& c : cases) {
        const TypedChoice choice = FolderListings::examine(QString::fromUtf8(c.text), in, home);
        EXPECT_EQ(choice.kind, c.kind) << c.text;
        EXPECT_EQ(choice.paths, c.paths) << c.text;
    }
}

TEST(AddMusicFolder, TheReaderAnswersOnlyTheLatestListing)
{
    Folder f;
    ASSERT_TRUE(QDir(f.path()).mkpath(QStringLiteral("A/a")));
    ASSERT_TRUE(QDir(f.path()).mkpath(QStringLiteral("B/b")));
    FolderReader reader;
    QStringList answered;
    std::optional<TypedChoice> typed;
    auto note = [&](const FolderListing& listing) { answered << listing.folder; };
    // Both requests share one callback, so answered would show A's folder if the second request
    // did not cancel the first.
    reader.list(f.path("A"), types, note);
    reader.list(f.path("B"), types, note);
    // A typed name while the folder is read leaves the listing to come.
    reader.examine(QStringLiteral("b"), f.path("B"), f.path(),
                   [&](const TypedChoice& choice) { typed = choice; });
    // A's answer is stale whenever it comes.
    TRY_VERIFY(typed.has_value() && !answered.isEmpty());
    EXPECT_EQ(answered, QStringList{f.path("B")});
    // There is a folder b in B, but it was typed without a slash, so it is taken and not opened.
    EXPECT_EQ(typed->kind, TypedChoice::Take);
}

TEST(AddMusicFolder, AReaderThatGoesWhileListingNeitherWaitsNorAnswers)
{
    Folder f;
    ASSERT_TRUE(QDir(f.path()).mkpath(QStringLiteral("A")));
    bool answered = false;
    // Held in an optional so that the test can destroy the reader at a chosen moment, right after
    // the request.
    std::optional<FolderReader> reader(std::in_place);
    reader->list(f.path("A"), types, [&](const FolderListing&) { answered = true; });
    reader.reset();
    // Its thread still lists A and posts to a door that is closed (the sanitizers watch).
    FolderReader other;
    // Waiting for a second reader's answer keeps the event loop running, which gives a stray
    // answer from the first one time to show up.
    std::optional<FolderListing> later;
    other.list(f.path("A"), types, [&](const FolderListing& listing) { later = listing; });
    TRY_VERIFY(later.has_value());
    EXPECT_FALSE(answered);
}

TEST(AddMusicFolder, NoThreadToBeHadAnswersAsAFolderThatCannotBeRead)
{
    // Stands in for the function that starts threads and fails the way std::thread does when the
    // system has none left. The error code is the one for EAGAIN, which both answers must pass on.
    FolderReader reader([](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    std::optional<FolderListing> listing;
    std::optional<TypedChoice> typed;
    const QString folder = QStringLiteral("/music");
    reader.list(folder, types, [&](const FolderListing& answer) { listing = answer; });
    reader.examine(QStringLiteral("\"a\" \"b\""), folder, QStringLiteral("/home/u"),
                   [&](const TypedChoice& answer) { typed = answer; });
    // Even a failure known at once must not call back from inside list or examine, so callers can
    // rely on the answer coming after the call has returned.
    EXPECT_FALSE(listing || typed) << "answered later, as a thread would";
    TRY_VERIFY(listing && typed);
    EXPECT_EQ(listing->folder, folder);
    EXPECT_EQ(listing->error, EAGAIN);
    EXPECT_TRUE(listing->entries.isEmpty());
    EXPECT_EQ(typed->kind, TypedChoice::Missing);
    EXPECT_EQ(typed->error, EAGAIN);
    // Nothing was looked up, so the text is not split into a and b but handed back as a single
    // entry.
    EXPECT_EQ(typed->paths, QStringList{QStringLiteral("\"a\" \"b\"")}) << "the whole text";
}
