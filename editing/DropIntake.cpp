#include "editing/DropIntake.h"

#include "core/AlbumList.h"
#include "core/DesktopServices.h"
#include "core/EventBus.h"
#include "core/FileKinds.h"
#include "core/ImageCoding.h"
#include "core/InterfaceThread.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// Tag readers beside the walk. More do not read faster: on a machine of many cores they spend
// their time on the reference counts TagLib's threads share and on the C library's lock of open
// files, and a drop of 10,000 files took a third longer with four than with two.
constexpr int MaxWorkers = 2;

QString joined(const QString& folder, const QString& relative)
{
    return folder.endsWith(u'/') ? folder + relative : folder + u'/' + relative;
}

// The cover picture among a folder's entries: "cover" before "folder", "front" and "album",
// each in any case and with any of its extensions, the first name in path order among equals;
// empty when there is none.
QString folderCoverIn(const QList<DropFileSystem::Entry>& entries)
{
    static const QStringView ranks[] = {u"cover", u"folder", u"front", u"album"};
    QString best;
    int bestRank = int(std::size(ranks));
    for (const DropFileSystem::Entry& entry : entries) {
        if (entry.descend || !FileKinds::isFolderCoverName(entry.name))
            continue;
        const QStringView base = QStringView(entry.name).left(entry.name.lastIndexOf(u'.'));
        int rank = 0;
        while (base.compare(ranks[rank], Qt::CaseInsensitive) != 0)
            ++rank;
        if (rank < bestRank || (rank == bestRank && entry.name < best)) {
            best = entry.name;
            bestRank = rank;
        }
    }
    return best;
}

// A folder's place in path order: with its slash, as the walk sorts it.
QString folderKey(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}
} // namespace

// The tags of a drop's audio files and the CUE sheets among them, which come in sorted while
// the folders are still being walked, loaded by whichever thread claims each next item first
// (sheets before audio files, since every file's place waits for them). The results are
// taken by the interface thread, which helps while it waits.
class DropIntake::LoadQueue {
public:
    LoadQueue(const TrackMetadataReader& reader, const DropFileSystem& files, int coverSide)
        : reader_(reader), files_(files), coverSide_(coverSide)
    {
    }

    // Interface thread, before close(): where the folder cover is to be looked for. Only a
    // worker reads it, after every item: the interface thread never waits on a picture file.
    void searchCover(CoverSearch search)
    {
        std::lock_guard lock(mutex_);
        coverSearch_ = std::move(search);
        coverPending_ = !coverSearch_.empty();
        if (coverPending_ && idleWorkers_ > 0)
            workReady_.notify_one();
    }
    // Interface thread, after close(): the folder cover, decoded (null when it does not
    // decode); none when the drop's folders hold none, or when artwork was found first.
    std::optional<QImage> takeCover()
    {
        std::unique_lock lock(mutex_);
        taking_ = true;
        ready_.wait(lock, [&] { return !coverPending_ && !coverClaimed_; });
        taking_ = false;
        return std::move(cover_);
    }

    // Interface thread: the next item, after every item added before.
    void add(const Found& found)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(found);
        results_.emplace_back();
        sheets_.emplace_back();
        done_.push_back(false);
        claimed_.push_back(false);
        if (found.sheet)
            sheetOrder_.push_back(items_.size() - 1);
        // Wakes a worker only when one sleeps, saving a system call per file.
        if (idleWorkers_ > 0)
            workReady_.notify_one();
    }
    // Interface thread: no more items come.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        workReady_.notify_all();
    }
    qsizetype size() const
    {
        std::lock_guard lock(mutex_);
        return qsizetype(items_.size());
    }
    // Interface thread.
    Found item(qsizetype i) const
    {
        std::lock_guard lock(mutex_);
        return items_[std::size_t(i)];
    }

    // Loads the next unclaimed item, waiting for one while items may still come unless
    // !wait; false once there is none to claim.
    bool work(bool wait = true)
    {
        std::unique_lock lock(mutex_);
        ++idleWorkers_;
        if (wait)
            workReady_.wait(lock, [&] { return unclaimed() || coverPending_ || closed_; });
        --idleWorkers_;
        if (!unclaimed()) {
            // The interface thread (which does not wait) leaves the cover to a worker.
            if (!wait || !coverPending_)
                return false;
            coverPending_ = false;
            coverClaimed_ = true;
            const CoverSearch search = std::move(coverSearch_);
            // Embedded artwork comes first: once some is found, the picture is not needed.
            const bool needed = firstArtwork_ == SIZE_MAX;
            lock.unlock();
            std::optional<QImage> cover = needed ? loadCover(search) : std::nullopt;
            lock.lock();
            cover_ = std::move(cover);
            coverClaimed_ = false;
            if (taking_)
                ready_.notify_all();
            return true;
        }
        std::size_t k;
        if (nextSheet_ < sheetOrder_.size()) {
            k = sheetOrder_[nextSheet_++];
        } else {
            k = next_++;
        }
        claimed_[k] = true;
        const Found found = items_[k];
        // Only the lowest-placed artwork can become the cover, so a path behind one already
        // found need not fetch and decode its own.
        const bool wantArtwork = k < firstArtwork_ || found.named;
        lock.unlock();
        TrackMetadataReader::Loaded loaded;
        Sheet sheet;
        if (found.sheet)
            sheet = loadSheet(found.path);
        else
            loaded = reader_.load(found.path, wantArtwork, found.wantLength);
        lock.lock();
        if (loaded.hasArtwork)
            firstArtwork_ = std::min(firstArtwork_, k);
        results_[k] = std::move(loaded);
        sheets_[k] = std::move(sheet);
        done_[k] = true;
        if (taking_)
            ready_.notify_all();
        return true;
    }

    // Interface thread: the result for item i; loads others meanwhile.
    TrackMetadataReader::Loaded take(qsizetype i)
    {
        wait(i);
        std::lock_guard lock(mutex_);
        return std::move(results_[std::size_t(i)]);
    }
    // Interface thread: the sheet of item i; it stays for the tracks of the files it names.
    const Sheet& takeSheet(qsizetype i)
    {
        wait(i);
        std::lock_guard lock(mutex_);
        return sheets_[std::size_t(i)];
    }

private:
    bool unclaimed()
    {
        while (next_ < items_.size() && claimed_[next_])
            ++next_;
        return nextSheet_ < sheetOrder_.size() || next_ < items_.size();
    }

    void wait(qsizetype i)
    {
        const auto k = std::size_t(i);
        for (;;) {
            std::unique_lock lock(mutex_);
            if (!done_[k] && !unclaimed()) {
                taking_ = true;
                ready_.wait(lock, [&] { return bool(done_[k]); });
                taking_ = false;
            }
            if (done_[k])
                return;
            lock.unlock();
            work(false);
        }
    }

    // The first folder in path order that holds a cover picture gives it, decoded no larger
    // than the cover is shown.
    std::optional<QImage> loadCover(const CoverSearch& search) const
    {
        std::vector<std::pair<QString, QString>> folders = search.listed;
        for (const QString& folder : search.unlisted)
            folders.emplace_back(folder, QString());
        std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
            return folderKey(a.first) < folderKey(b.first);
        });
        for (const auto& [folder, listedCover] : folders) {
            QString name = listedCover;
            if (name.isEmpty()) {
                const auto listing = files_.readDirectory(folder);
                name = listing ? folderCoverIn(*listing) : QString();
            }
            if (name.isEmpty())
                continue;
            const std::optional<QByteArray> data = files_.readFile(joined(folder, name));
            return data ? decodeImage(*data, coverSide_) : QImage();
        }
        return std::nullopt;
    }

    // Reads and parses the sheet, and finds the files it names beside it.
    Sheet loadSheet(const QString& path) const
    {
        Sheet loaded;
        const std::optional<QByteArray> bytes = files_.readFile(path, Cue::MaxSheetBytes);
        const std::optional<QString> text = bytes ? Cue::decode(*bytes) : std::nullopt;
        loaded.sheet = text ? Cue::parse(*text) : std::nullopt;
        if (!loaded.sheet)
            return loaded;
        const QString folder = path.left(path.lastIndexOf(u'/') + 1);
        std::optional<QList<DropFileSystem::Entry>> listing;
        for (const QString& name : Cue::files(*loaded.sheet)) {
            const QString found = findSheetFile(folder, name, listing);
            if (!found.isEmpty())
                loaded.files.append({name, found});
        }
        return loaded;
    }

    // The file a FILE line names: as written, relative to the sheet's folder; written with
    // backslashes as on Windows; else the file of the same name with another audio extension
    // (a rip whose sheet was made for the WAV file before it was compressed).
    QString findSheetFile(const QString& folder, const QString& name,
                          std::optional<QList<DropFileSystem::Entry>>& listing) const
    {
        QString relative = name;
        const bool asWritten = files_.isFile(folder + relative);
        if (!asWritten) {
            relative.replace(u'\\', u'/');
            if (relative.size() > 2 && relative[1] == u':') // "C:/Rips/x.wav": the name alone
                relative = relative.mid(relative.lastIndexOf(u'/') + 1);
        }
        if (relative.startsWith(u'/') || relative.isEmpty())
            return {};
        const QString path = QDir::cleanPath(folder + relative);
        // The usual miss, a sheet made for the WAV file, is looked up once, not twice.
        const bool same = relative == name && path == folder + name;
        if (same ? asWritten : files_.isFile(path))
            return FileKinds::kindOf(path, LetterCase::Any) == FileKind::Audio ? path : QString();
        const qsizetype dot = relative.lastIndexOf(u'.');
        const QString base = dot > 0 ? relative.left(dot) : relative;
        if (relative.contains(u'/'))
            return {};
        if (!listing)
            listing = files_.readDirectory(folder).value_or(QList<DropFileSystem::Entry>());
        QStringList candidates;
        for (const DropFileSystem::Entry& entry : *listing)
            if (!entry.descend && entry.name.lastIndexOf(u'.') == base.size() &&
                entry.name.startsWith(base) &&
                FileKinds::kindOf(entry.name, LetterCase::Any) == FileKind::Audio)
                candidates.append(entry.name);
        std::sort(candidates.begin(), candidates.end());
        return candidates.isEmpty() ? QString() : folder + candidates.front();
    }

    const TrackMetadataReader& reader_;
    const DropFileSystem& files_;
    int coverSide_;
    mutable std::mutex mutex_;
    std::condition_variable workReady_; // an item to claim, or the end
    std::condition_variable ready_;     // a result, for the interface thread
    std::vector<Found> items_;
    std::vector<TrackMetadataReader::Loaded> results_;
    std::vector<Sheet> sheets_;
    std::vector<char> done_;
    std::vector<char> claimed_;
    std::vector<std::size_t> sheetOrder_;
    std::size_t next_ = 0;
    std::size_t nextSheet_ = 0;
    std::size_t firstArtwork_ = SIZE_MAX; // lowest index known to hold artwork
    int idleWorkers_ = 0;
    bool closed_ = false;
    bool taking_ = false; // the interface thread sleeps on ready_
    CoverSearch coverSearch_;
    bool coverPending_ = false; // a search to claim
    bool coverClaimed_ = false; // a worker searches
    std::optional<QImage> cover_;
};

DropIntake::DropIntake(AlbumList& bank, EventBus& bus, CoverView& pics, const QObject* sender,
                       const DropFileSystem& files, const MetadataSource& tags, int coverSide)
    : bank_(bank), bus_(bus), pics_(pics), sender_(sender), files_(files),
      reader_(tags, pics, coverSide), coverSide_(coverSide)
{
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, MaxWorkers));
}

bool DropIntake::performDragOperation(const QStringList& paths)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (paths.isEmpty())
        return false;
    // One folder, the usual drop: its tags are read while the walk goes on, as the walk finds
    // the files in their sorted order.
    if (paths.size() == 1) {
        const std::optional<QString> resolved = files_.resolve(paths.front());
        if (resolved && files_.isDirectory(*resolved)) {
            appendTracks([&](LoadQueue& queue) {
                CoverSearch covers;
                walkSorted(
                    *resolved, [&queue](const Found& found) { queue.add(found); }, covers);
                queue.searchCover(std::move(covers));
            });
            bank_.setSelectionIndex(0);
            return true;
        }
    }
    std::vector<Found> collected;
    CoverSearch covers;
    bool picture = false;
    for (const QString& path : paths)
        if (!examine(path, collected, covers, picture))
            break;
    // A dropped picture keeps its place as the cover; otherwise the folders of dropped files
    // may hold one.
    if (picture) {
        covers = {};
    } else {
        QSet<QString> folders;
        for (const Found& found : collected)
            if (!found.fromFolder)
                folders.insert(found.path.left(found.path.lastIndexOf(u'/') + 1));
        for (const QString& folder : folders)
            covers.unlisted.append(folder);
    }
    // A file beside a dropped sheet is checked against it, which needs its length.
    QSet<QString> sheetFolders;
    for (const Found& found : collected)
        if (found.sheet)
            sheetFolders.insert(found.path.left(found.path.lastIndexOf(u'/')));
    for (Found& found : collected)
        found.wantLength = found.wantLength ||
                           sheetFolders.contains(found.path.left(found.path.lastIndexOf(u'/')));
    // QString's ordering compares UTF-16 code units, case-sensitive, without locale rules.
    std::stable_sort(collected.begin(), collected.end(),
                     [](const Found& a, const Found& b) { return a.path < b.path; });
    if (!collected.empty() || !covers.empty())
        appendTracks([&](LoadQueue& queue) {
            for (const Found& found : collected)
                queue.add(found);
            queue.searchCover(std::move(covers));
        });
    bank_.setSelectionIndex(0);
    return true;
}

bool DropIntake::examine(const QString& dropped, std::vector<Found>& collected, CoverSearch& covers,
                         bool& picture)
{
    const std::optional<QString> resolved = files_.resolve(dropped);
    if (!resolved)
        return true;
    if (files_.isDirectory(*resolved)) {
        walkSorted(
            *resolved,
            [&collected](const Found& found) {
                collected.push_back(found);
                collected.back().fromFolder = true;
            },
            covers);
        return true;
    }
    switch (FileKinds::kindOf(*resolved, LetterCase::Any)) {
    case FileKind::Audio:
        collected.push_back({*resolved, false, false});
        return true;
    case FileKind::CueSheet:
        collected.push_back({*resolved, true, false});
        return true;
    case FileKind::Image:
        showPicture(*resolved);
        bus_.post(Events::Move);
        picture = true;
        return false;
    default:
        // A document only as written: "Notes.ALBUM" is passed over.
        if (FileKinds::kindOf(*resolved, LetterCase::Exact) == FileKind::Document)
            bus_.post(Events::Open, sender_, {{QStringLiteral("path"), *resolved}});
        return true;
    }
}

void DropIntake::walkSorted(const QString& folder, const std::function<void(const Found&)>& found,
                            CoverSearch& covers) const
{
    bool coverFound = false; // the first folder with one, in path order, is the one
    // A folder's entries are taken in the order their paths sort in, a folder's name counted
    // with its slash, so that the walk meets the files in the order of their whole paths.
    // Depth-first without recursion, so that no depth of folders can exhaust the stack.
    struct Item {
        QString key;      // the name, with a slash for a folder
        QString relative; // to the dropped folder
        bool folder;
        bool sheet;
        bool besideSheet; // a file in a folder that holds a sheet
    };
    std::vector<Item> pending{{QString(), QString(), true, false, false}};
    std::vector<Item> entries;
    while (!pending.empty()) {
        const Item item = std::move(pending.back());
        pending.pop_back();
        if (!item.folder) {
            found({joined(folder, item.relative), item.sheet, item.besideSheet});
            continue;
        }
        const auto listed = files_.readDirectory(joined(folder, item.relative));
        if (!listed)
            continue; // an unreadable folder is skipped, the rest of the drop goes on
        if (!coverFound) {
            const QString cover = folderCoverIn(*listed);
            if (!cover.isEmpty()) {
                covers.listed.emplace_back(joined(folder, item.relative), cover);
                coverFound = true;
            }
        }
        entries.clear();
        bool hasSheet = false;
        for (const DropFileSystem::Entry& entry : *listed) {
            const QString path = item.relative + entry.name;
            // Exactly as written: "Song.MP3" inside a folder is not taken.
            const FileKind kind = FileKinds::kindOf(entry.name, LetterCase::Exact);
            if (kind == FileKind::Audio || kind == FileKind::CueSheet)
                entries.push_back({entry.name, path, false, kind == FileKind::CueSheet, false});
            hasSheet = hasSheet || kind == FileKind::CueSheet;
            if (entry.descend)
                entries.push_back({entry.name + u'/', path + u'/', true, false, false});
        }
        if (hasSheet)
            for (Item& entry : entries)
                entry.besideSheet = !entry.folder && !entry.sheet;
        // Last first onto the stack, so that the first comes off it next.
        std::sort(entries.begin(), entries.end(),
                  [](const Item& a, const Item& b) { return b.key < a.key; });
        for (Item& entry : entries)
            pending.push_back(std::move(entry));
    }
}

void DropIntake::showPicture(const QString& path)
{
    const std::optional<QByteArray> data = files_.readFile(path);
    pics_.setImage(data ? decodeImage(*data, coverSide_) : QImage());
}

void DropIntake::appendTracks(const std::function<void(LoadQueue&)>& addItems)
{
    LoadQueue queue(reader_, files_, coverSide_);
    // The workers hold the queue: they are done before it goes, however this scope ends.
    struct Joined {
        LoadQueue& queue;
        QThreadPool& pool;
        ~Joined()
        {
            queue.close();
            pool.waitForDone();
        }
    } joined{queue, pool_};
    for (int i = 0; i < pool_.maxThreadCount(); ++i)
        pool_.start([&queue] {
            while (queue.work()) {
            }
        });
    addItems(queue);

    // The sheets first: each file one names takes the sheet's tracks (the first sheet that
    // names it), also a file that the drop did not hold (a sheet dropped alone).
    const qsizetype added = queue.size();
    QHash<QString, std::pair<qsizetype, QString>> sheetOf; // file -> sheet item, FILE name
    QSet<QString> audio;
    for (qsizetype i = 0; i < added; ++i)
        if (!queue.item(i).sheet)
            audio.insert(queue.item(i).path);
    std::vector<Found> named;
    for (qsizetype i = 0; i < added; ++i) {
        if (!queue.item(i).sheet)
            continue;
        for (const auto& [name, path] : queue.takeSheet(i).files) {
            if (sheetOf.contains(path))
                continue;
            sheetOf.insert(path, {i, name});
            if (!audio.contains(path)) {
                audio.insert(path);
                named.push_back({path, false, true, true});
            }
        }
    }
    for (const Found& found : named)
        queue.add(found);
    queue.close();

    // Every file where its path puts it, those that sheets added among the others.
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (!queue.item(i).sheet)
            order.push_back(i);
    if (!named.empty())
        std::stable_sort(order.begin(), order.end(), [&queue](qsizetype a, qsizetype b) {
            return queue.item(a).path < queue.item(b).path;
        });
    bool artworkFlag = false;
    for (const qsizetype i : order) {
        const QString path = queue.item(i).path;
        const auto claim = sheetOf.constFind(path);
        std::optional<TrackMetadataReader::SheetFile> beside;
        if (claim != sheetOf.constEnd())
            beside.emplace(TrackMetadataReader::SheetFile{*queue.takeSheet(claim->first).sheet,
                                                          claim->second});
        for (TrackRecord& record : reader_.finishTracks(queue.take(i), artworkFlag, beside)) {
            bank_.addObject(std::move(record));
            bus_.post(Events::Move);
        }
    }
    // No embedded artwork became the cover: a folder's picture does, as a dropped one.
    std::optional<QImage> cover = queue.takeCover();
    if (!artworkFlag && cover) {
        pics_.setImage(*cover);
        bus_.post(Events::Move);
    }
}
