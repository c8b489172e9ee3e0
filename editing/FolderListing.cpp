#include "editing/FolderListing.h"

#include "core/FileKinds.h"
#include "core/InterfaceThread.h"
#include "core/NativePath.h"

#include <QCollator>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Chunks of digits compare by value, the text between them by the collator. Both are the shown
// names, case folded. Not QCollator's numeric mode: in the C locale (LANG=C.UTF-8) it compares
// code points, "Track 10" before "Track 2".
int naturalCompare(QStringView a, QStringView b, const QCollator& collator)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digits = isDigit(a[i]);
        if (digits != isDigit(b[j]))
            return digits ? -1 : 1; // numbers before words, as "2 Live" before "Alive"
        qsizetype ei = i, ej = j;
        while (ei < a.size() && isDigit(a[ei]) == digits)
            ++ei;
        while (ej < b.size() && isDigit(b[ej]) == digits)
            ++ej;
        QStringView x = a.sliced(i, ei - i), y = b.sliced(j, ej - j);
        int order = 0;
        if (digits) {
            while (x.size() > 1 && x.front() == u'0')
                x = x.sliced(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.sliced(1);
            order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else {
            order = collator.compare(x, y);
        }
        if (order != 0)
            return order;
        i = ei;
        j = ej;
    }
    return (a.size() - i > 0) - (b.size() - j > 0);
}

QCollator textCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// An undecodable byte sorts where the U+FFFD shown for it does, not as a surrogate.
QString sortKey(const QString& name)
{
    return readablePath(name).toCaseFolded();
}

// Names that tie (the same letters in another case, the same number written otherwise) by
// their code units, so that the order is total.
bool lessWith(const QString& a, const QString& keyA, const QString& b, const QString& keyB,
              const QCollator& collator)
{
    const int order = naturalCompare(keyA, keyB, collator);
    return order != 0 ? order < 0 : a < b;
}

bool shown(const QString& name, const QStringList& fileTypes)
{
    const QStringView extension = FileKinds::extension(name);
    return !extension.isEmpty() && fileTypes.contains(extension.toString().toLower());
}
} // namespace

namespace FolderListings {
FolderListing list(const QString& folder, const QStringList& fileTypes)
{
    FolderListing listing{folder, {}, 0};
    std::unique_ptr<DIR, DirCloser> dir(opendir(nativePath(folder).constData()));
    if (!dir) {
        listing.error = errno;
        return listing;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                listing.error = errno;
                listing.entries.clear();
            }
            break;
        }
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Following the link: a link to a folder opens as the folder.
            struct stat info;
            if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0)
                continue; // a broken link
            isFolder = S_ISDIR(info.st_mode);
            isFile = S_ISREG(info.st_mode);
        }
        const QString name = pathFromNative(QByteArray(entry->d_name));
        if (isFolder || (isFile && shown(name, fileTypes)))
            listing.entries.append({name, isFolder});
    }
    // The keys once for each entry, not for each comparison: a folder may hold thousands.
    QStringList keys;
    keys.reserve(listing.entries.size());
    for (const FolderEntry& entry : std::as_const(listing.entries))
        keys << sortKey(entry.name);
    QList<qsizetype> order(listing.entries.size());
    std::iota(order.begin(), order.end(), 0);
    const QCollator collator = textCollator();
    const auto& entries = listing.entries;
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (entries[a].isFolder != entries[b].isFolder)
            return entries[a].isFolder;
        return lessWith(entries[a].name, keys[a], entries[b].name, keys[b], collator);
    });
    QList<FolderEntry> sorted;
    sorted.reserve(order.size());
    for (const qsizetype at : std::as_const(order))
        sorted << entries[at];
    listing.entries = std::move(sorted);
    return listing;
}

bool naturalLess(const QString& a, const QString& b)
{
    return lessWith(a, sortKey(a), b, sortKey(b), textCollator());
}

QStringList typedNames(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'"'))
        return trimmed.isEmpty() ? QStringList{} : QStringList{trimmed};
    QStringList names;
    qsizetype at = 0;
    while (at < trimmed.size()) {
        if (trimmed[at].isSpace()) {
            ++at;
            continue;
        }
        if (trimmed[at] != u'"')
            return {trimmed}; // not a list of quoted names after all
        const qsizetype end = trimmed.indexOf(u'"', at + 1);
        if (end < 0)
            return {trimmed};
        if (end > at + 1)
            names << trimmed.mid(at + 1, end - at - 1);
        at = end + 1;
    }
    return names;
}

QString typedPath(const QString& name, const QString& folder, const QString& home)
{
    QString path = name;
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = home + path.mid(1);
    else if (!path.startsWith(u'/'))
        path = folder + u'/' + path;
    return QDir::cleanPath(path); // a pure string operation: the surrogates stay
}

TypedChoice examine(const QString& text, const QString& folder, const QString& home)
{
    const QStringList names = typedNames(text);
    if (names.isEmpty())
        return {TypedChoice::Missing, {text}};
    QStringList paths;
    for (const QString& name : names) {
        const QString path = typedPath(name, folder, home);
        struct stat info;
        if (stat(nativePath(path).constData(), &info) != 0)
            return {TypedChoice::Missing, {name}};
        const bool opens = name.endsWith(u'/') || name == u'~' || name == u'.' ||
                           name == QStringLiteral("..") || name.endsWith(QStringLiteral("/.")) ||
                           name.endsWith(QStringLiteral("/.."));
        if (names.size() == 1 && opens && S_ISDIR(info.st_mode))
            return {TypedChoice::Open, {path}};
        paths << path;
    }
    return {TypedChoice::Take, paths};
}
} // namespace FolderListings

struct FolderReader::Doors {
    explicit Doors(FolderReader* owner) : reader(owner) {}
    std::mutex lock;
    FolderReader* reader; // none once the reader has gone
};

FolderReader::FolderReader(Starter start)
    : start_(start ? std::move(start)
                   : [](std::function<void()> work) { std::thread(std::move(work)).detach(); }),
      doors_(std::make_shared<Doors>(this))
{
}

FolderReader::~FolderReader()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const std::lock_guard closing(doors_->lock);
    doors_->reader = nullptr;
}

void FolderReader::run(Mailbox FolderReader::*box, unsigned request,
                       std::function<std::function<void()>(int threadError)> work)
{
    try {
        start_([doors = doors_, box, request, work] {
            std::function<void()> answer = work(0);
            const std::lock_guard open(doors->lock);
            if (doors->reader)
                (doors->reader->*box).postFor(request, std::move(answer));
        });
    } catch (const std::system_error& failure) {
        // No thread to be had (EAGAIN at the process's limit) is a folder that cannot be read,
        // not the end of the player. Answered later all the same, as the callers expect.
        (this->*box).postFor(request, work(failure.code().value()));
    }
}

void FolderReader::list(const QString& folder, const QStringList& fileTypes,
                        std::function<void(const FolderListing&)> done)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const unsigned request = listings_.renew();
    examinations_.renew();
    run(&FolderReader::listings_, request, [folder, fileTypes, done = std::move(done)](int error) {
        FolderListing listing =
            error != 0 ? FolderListing{folder, {}, error} : FolderListings::list(folder, fileTypes);
        return [done, listing = std::move(listing)] { done(listing); };
    });
}

void FolderReader::examine(const QString& text, const QString& folder, const QString& home,
                           std::function<void(const TypedChoice&)> done)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const unsigned request = examinations_.renew();
    run(&FolderReader::examinations_, request,
        [text, folder, home, done = std::move(done)](int error) {
            TypedChoice choice = error != 0 ? TypedChoice{TypedChoice::Missing, {text}, error}
                                            : FolderListings::examine(text, folder, home);
            return [done, choice = std::move(choice)] { done(choice); };
        });
}
