#pragma once

#include "core/Mailbox.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// What the Add Music panel shows of a folder and makes of a typed name. Names and paths are
// lossless strings (core/NativePath.h), so a name that is not UTF-8 is listed, chosen and opened
// as its very bytes; only what is shown goes through readablePath().

struct FolderEntry {
    QString name;  // one path component
    bool isFolder; // a folder or a link to one
    friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

struct FolderListing {
    QString folder;
    QList<FolderEntry> entries; // folders first, then files, each in natural order
    int error = 0;              // errno when the folder could not be read (then no entries)
};

// What a name typed in the panel's field asks for.
struct TypedChoice {
    enum Kind { Open, Take, Missing };
    Kind kind = Missing;
    QStringList paths; // Open: the folder; Take: the items; Missing: the name that is not there
    int error = 0;     // errno when the names could not be looked at (Missing, the whole text)
};

namespace FolderListings {
// Reads folder on the calling thread: its folders (links to folders too) and the files whose
// extension, in any case, is one of fileTypes (lower-case); hidden entries are left out.
FolderListing list(const QString& folder, const QStringList& fileTypes);

// The order a file manager shows: numbers by value ("Track 2" before "Track 10"), letters
// regardless of case; names that still tie by their code units, so the order is total.
bool naturalLess(const QString& a, const QString& b);

// The names in the field: several quoted ones ("A" "b.flac"), otherwise the whole text as one.
QStringList typedNames(const QString& text);
// A typed name as a clean path: "~" is the home folder, a relative name is in folder.
QString typedPath(const QString& name, const QString& folder, const QString& home);
// Reads on the calling thread. A single name that ends in "/" (or is "~", "." or "..") and
// names a folder opens it; otherwise the named items are taken, once all of them exist.
TypedChoice examine(const QString& text, const QString& folder, const QString& home);
} // namespace FolderListings

// Lists folders and examines typed names on threads of their own, and answers on the interface
// thread; a request that a later one has overtaken is never answered, so a slow listing of a
// folder the user has already left cannot replace the one they moved to.
//
// Made, used and destroyed on the interface thread. Nothing waits for those threads: one that
// hangs (a network share gone away) holds neither the next listing nor the player's quit, and
// what it answers once the reader has gone goes nowhere.
class FolderReader {
public:
    // Runs work on a thread of its own and lets it go, or throws std::system_error when no
    // thread can be made; the default starts a std::thread. Tests give starters of their own.
    using Starter = std::function<void(std::function<void()> work)>;

    explicit FolderReader(Starter start = {});
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // A listing overtakes every earlier request; an examination only earlier examinations, so
    // that a name typed while the folder is read leaves the listing to come.
    void list(const QString& folder, const QStringList& fileTypes,
              std::function<void(const FolderListing&)> done);
    void examine(const QString& text, const QString& folder, const QString& home,
                 std::function<void(const TypedChoice&)> done);

private:
    struct Doors; // where the threads post, closed when the reader goes
    // Runs work(0) on a thread of its own, then posts what it gives through the mailbox; where
    // no thread can be made, posts work(errno), which answers without reading.
    void run(Mailbox FolderReader::*box, unsigned request,
             std::function<std::function<void()>(int threadError)> work);

    Starter start_;
    Mailbox listings_;
    Mailbox examinations_;
    std::shared_ptr<Doors> doors_;
};
