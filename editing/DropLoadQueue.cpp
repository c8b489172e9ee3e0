/*
 * Loads a drop's sheets and audio files on worker threads while the interface thread is still
 * adding them, then builds tracks and looks for a folder picture. One mutex guards the shared
 * vectors, in which an item keeps its index throughout; it is released around file reading,
 * decoding and track building. add() queues an item, work() claims and loads it, buildTracks()
 * says which sheet applies to which file, and the takes wait for the flags that work() and build()
 * set. The order is add and searchCover, takeSheet, further adds, buildTracks, close, and then
 * takeTracks and takeCover.
 */
#include "editing/DropLoadQueue.h"

#include "core/FileKinds.h"
#include "core/ImageCoding.h"
#include "core/NativePath.h"

#include <QDir>
#include <algorithm>
#include <iterator>

namespace {
// A folder's place in path order: with its slash, as the walk sorts it.
QString folderKey(const QString& folder)
{
    // Without the slash "/A" would sort before "/A b", yet the files in "/A b/" come before those
    // in "/A/", since a space is lower than a slash.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}
} // namespace

// The reader, the file system and the stop flag are kept by reference or pointer, so they must
// outlive the queue and its workers.
DropLoadQueue::DropLoadQueue(const TrackMetadataReader& reader, const DropFileSystem& files,
                             int coverSide, const std::atomic<bool>* stop)
    : reader_(reader), files_(files), coverSide_(coverSide), stop_(stop)
{
}

QString DropLoadQueue::folderCoverIn(const QList<DropFileSystem::Entry>& entries)
{
    static const QStringView ranks[] = {u"cover", u"folder", u"front", u"album"};
    QString best;
    // One past the last rank, so the first picture met is taken. If all three qualify,
    // "Front.jpg", "cover.png" and "cover.jpg" rank 2, 0 and 0, and "cover.jpg" remains because it
    // sorts before "cover.png".
    int bestRank = int(std::size(ranks));
    for (const DropFileSystem::Entry& entry : entries) {
        if (entry.descend || !FileKinds::isFolderCoverName(entry.name))
            continue;
        const QStringView base = QStringView(entry.name).left(entry.name.lastIndexOf(u'.'));
        int rank = 0;
        // The loop has no bound of its own: it relies on isFolderCoverName accepting no base name
        // outside ranks, so the two must change together.
        while (base.compare(ranks[rank], Qt::CaseInsensitive) != 0)
            ++rank;
        if (rank < bestRank || (rank == bestRank && entry.name < best)) {
            best = entry.name;
            bestRank = rank;
        }
    }
    return best;
}

void DropLoadQueue::searchCover(CoverSearch search)
{
    std::lock_guard lock(mutex_);
    coverSearch_ = std::move(search);
    // An empty search is not made pending, so takeCover() returns none at once. After close() the
    // workers may have returned, and a search handed in then would leave takeCover() waiting.
    coverPending_ = !coverSearch_.empty();
    if (coverPending_ && idleWorkers_ > 0)
        workReady_.notify_one();
}

std::optional<QImage> DropLoadQueue::takeCover()
{
    std::unique_lock lock(mutex_);
    taking_ = true;
    ready_.wait(lock, [&] { return !coverPending_ && !coverClaimed_; });
    taking_ = false;
    return std::move(cover_);
}

void DropLoadQueue::add(const Found& found)
{
    std::lock_guard lock(mutex_);
    // These vectors grow together under one lock, so that one index serves them all.
    items_.push_back(found);
    results_.emplace_back();
    sheets_.emplace_back();
    tracks_.emplace_back();
    built_.push_back(false);
    done_.push_back(false);
    claimed_.push_back(false);
    if (found.sheet)
        sheetOrder_.push_back(items_.size() - 1);
    // Wakes a worker only when one sleeps, saving a system call per file.
    if (idleWorkers_ > 0)
        workReady_.notify_one();
}

void DropLoadQueue::close()
{
    std::lock_guard lock(mutex_);
    // Closing drops nothing queued: it only lets work() return false instead of sleeping once no
    // item, build or cover search is left.
    closed_ = true;
    workReady_.notify_all();
}

qsizetype DropLoadQueue::size() const
{
    std::lock_guard lock(mutex_);
    return qsizetype(items_.size());
}

DropLoadQueue::Found DropLoadQueue::item(qsizetype i) const
{
    std::lock_guard lock(mutex_);
    return items_[std::size_t(i)];
}

void DropLoadQueue::buildTracks(const std::vector<Build>& builds)
{
    std::lock_guard lock(mutex_);
    builds_.assign(items_.size(), Build{-1, -1, {}});
    for (const Build& build : builds) {
        builds_[std::size_t(build.item)] = build;
        // Those being read are built by their readers.
        if (done_[std::size_t(build.item)])
            loadedBuilds_.push_back(std::size_t(build.item));
    }
    // Set under the same lock as the check of done_ above, while a reader sets done_ and checks
    // building_ under one lock too, so each listed item is built exactly once.
    building_ = true;
    if (idleWorkers_ > 0 && !loadedBuilds_.empty())
        workReady_.notify_all();
}

bool DropLoadQueue::work(bool block)
{
    std::unique_lock lock(mutex_);
    ++idleWorkers_;
    if (block)
        workReady_.wait(lock, [&] {
            return unclaimed() || nextBuild_ < loadedBuilds_.size() || coverPending_ || closed_;
        });
    --idleWorkers_;
    if (nextBuild_ < loadedBuilds_.size()) {
        build(loadedBuilds_[nextBuild_++], lock);
        return true;
    }
    if (!unclaimed()) {
        // The interface thread (which does not wait) leaves the cover to a worker.
        if (!block || !coverPending_)
            return false;
        coverPending_ = false;
        coverClaimed_ = true;
        const CoverSearch search = std::move(coverSearch_);
        // Embedded artwork comes first: once some is found, the picture is not needed.
        const bool needed = firstArtwork_ == SIZE_MAX && !stopped();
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
    if (stopped()) {
        // Of no use now: the item stays empty.
    } else if (found.sheet) {
        sheet = loadSheet(found);
    } else {
        loaded = reader_.load(found.path, wantArtwork, found.wantLength);
    }
    lock.lock();
    if (loaded.hasArtwork)
        firstArtwork_ = std::min(firstArtwork_, k);
    results_[k] = std::move(loaded);
    sheets_[k] = std::move(sheet);
    // Set for a stopped or failed item as well, or the interface thread would wait for it without
    // end.
    done_[k] = true;
    if (taking_)
        ready_.notify_all();
    if (building_ && builds_[k].item >= 0)
        build(k, lock);
    return true;
}

void DropLoadQueue::build(std::size_t k, std::unique_lock<std::mutex>& lock)
{
    // Once building, items are no longer added: the vectors keep their places, and the sheets
    // and this item's result are no other thread's to change.
    const Build& claim = builds_[k];
    std::optional<TrackMetadataReader::SheetFile> beside;
    // A sheet claims a file only through its files list, which loadSheet() fills only after a
    // successful parse, so the optional holds a sheet here.
    if (claim.sheet >= 0)
        beside.emplace(
            TrackMetadataReader::SheetFile{*sheets_[std::size_t(claim.sheet)].sheet, claim.name});
    TrackMetadataReader::Loaded& loaded = results_[k];
    lock.unlock();
    TrackRecords tracks = TrackMetadataReader::tracksOf(loaded, beside);
    lock.lock();
    tracks_[k] = std::move(tracks);
    built_[k] = true;
    if (taking_)
        ready_.notify_all();
}

TrackMetadataReader::Loaded DropLoadQueue::take(qsizetype i)
{
    wait(i, done_);
    std::lock_guard lock(mutex_);
    return std::move(results_[std::size_t(i)]);
}

std::pair<TrackRecords, TrackMetadataReader::Loaded> DropLoadQueue::takeTracks(qsizetype i)
{
    wait(i, built_);
    std::lock_guard lock(mutex_);
    return {std::move(tracks_[std::size_t(i)]), std::move(results_[std::size_t(i)])};
}

const DropLoadQueue::Sheet& DropLoadQueue::takeSheet(qsizetype i)
{
    wait(i, done_);
    std::lock_guard lock(mutex_);
    // The reference points into sheets_, which add() may reallocate. planTracks therefore collects
    // the files that sheets name and adds them after its loop.
    return sheets_[std::size_t(i)];
}

bool DropLoadQueue::stopped() const
{
    // Relaxed order is enough, since the flag only cuts work short and the results pass between
    // threads under the mutex.
    return stop_ && stop_->load(std::memory_order_relaxed);
}

bool DropLoadQueue::unclaimed()
{
    // Sheets are claimed ahead of their turn, so next_ has to step over them: with audio 0, sheet
    // 1 and audio 2, it goes from 0 to 2. This changes next_, so the caller must hold the lock.
    while (next_ < items_.size() && claimed_[next_])
        ++next_;
    return nextSheet_ < sheetOrder_.size() || next_ < items_.size();
}

void DropLoadQueue::wait(qsizetype i, const std::vector<char>& flags)
{
    const auto k = std::size_t(i);
    for (;;) {
        std::unique_lock lock(mutex_);
        // Sleeps only when there is nothing to help with. No item can be added meanwhile, since
        // the adding thread is the one asleep here; if a worker claims the last item before
        // work(false) does, the loop comes back to this check.
        if (!flags[k] && !unclaimed() && nextBuild_ == loadedBuilds_.size()) {
            taking_ = true;
            ready_.wait(lock, [&] { return bool(flags[k]); });
            taking_ = false;
        }
        if (flags[k])
            return;
        lock.unlock();
        work(false);
    }
}

std::optional<QImage> DropLoadQueue::loadCover(const CoverSearch& search) const
{
    std::vector<std::pair<QString, QString>> folders = search.listed;
    for (const QString& folder : search.unlisted)
        folders.emplace_back(folder, QString());
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return folderKey(a.first) < folderKey(b.first); });
    for (const auto& [folder, listedCover] : folders) {
        QString name = listedCover;
        if (name.isEmpty()) {
            const auto listing = files_.readDirectory(folder);
            name = listing ? folderCoverIn(*listing) : QString();
        }
        if (name.isEmpty())
            continue;
        const std::optional<QByteArray> data = files_.readFile(childPath(folder, name));
        // The first folder with a cover name ends the search even when its picture cannot be read,
        // which gives a null image rather than the next folder's.
        return data ? decodeImage(*data, coverSide_) : QImage();
    }
    return std::nullopt;
}

DropLoadQueue::Sheet DropLoadQueue::loadSheet(const Found& sheet) const
{
    const QString& path = sheet.path;
    Sheet loaded;
    const std::optional<QByteArray> bytes = files_.readFile(path, Cue::MaxSheetBytes);
    const std::optional<QString> text = bytes ? Cue::decode(*bytes) : std::nullopt;
    loaded.sheet = text ? Cue::parse(*text) : std::nullopt;
    if (!loaded.sheet)
        return loaded;
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    // Shared by all names of the sheet, so that the folder is listed at most once; a failed
    // listing is kept as an empty one.
    std::optional<QList<DropFileSystem::Entry>> listing = sheet.folderEntries;
    for (const QString& name : Cue::files(*loaded.sheet)) {
        const QString found = findSheetFile(folder, name, listing);
        if (!found.isEmpty())
            loaded.files.append({name, found});
    }
    return loaded;
}

QString DropLoadQueue::findSheetFile(const QString& folder, const QString& name,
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
    // planTracks matches files by the text of their paths, so a name such as "../CD1/a.flac" must
    // be reduced first.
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
    // The last dot must directly follow the base: for "01 Intro", of length 8, "01 Intro.flac"
    // fits, but "01 Intro.live.flac" has its last dot at 13.
    for (const DropFileSystem::Entry& entry : *listing)
        if (!entry.descend && entry.name.lastIndexOf(u'.') == base.size() &&
            entry.name.startsWith(base) &&
            FileKinds::kindOf(entry.name, LetterCase::Any) == FileKind::Audio)
            candidates.append(entry.name);
    // Makes the choice independent of the listing's order: "x.flac" is taken before "x.mp3".
    std::sort(candidates.begin(), candidates.end());
    return candidates.isEmpty() ? QString() : folder + candidates.front();
}
