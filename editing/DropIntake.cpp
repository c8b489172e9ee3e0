#include "editing/DropIntake.h"

#include "core/AlbumList.h"
#include "core/DesktopServices.h"
#include "core/EventBus.h"
#include "core/FileKinds.h"
#include "core/ImageCoding.h"
#include "core/InterfaceThread.h"
#include "core/NativePath.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {
// Tag readers beside the walk. More do not read faster: on a machine of many cores they spend
// their time on the reference counts TagLib's threads share and on the C library's lock of open
// files, and a drop of 10,000 files took a third longer with four than with two.
constexpr int MaxWorkers = 2;
} // namespace

// A drag's reading ahead: its paths, and what a drop of them does once it is found out.
struct DropIntake::Ahead {
    QStringList paths;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::optional<Plan> plan; // none when the drop is to be examined at the drop
};

DropIntake::DropIntake(AlbumList& bank, EventBus& bus, CoverView& pics, const QObject* sender,
                       const DropFileSystem& files, const MetadataSource& tags, int coverSide)
    : bank_(bank), bus_(bus), pics_(pics), sender_(sender), files_(files),
      reader_(tags, pics, coverSide), coverSide_(coverSide)
{
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, MaxWorkers));
    aheadPool_.setMaxThreadCount(1);
}

DropIntake::~DropIntake()
{
    stopAhead();
    aheadPool_.waitForDone();
}

DropIntake::DragOperation DropIntake::draggingEntered(const QStringList& paths)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    reader_.prepare();
    stopAhead();
    if (!paths.isEmpty()) {
        ahead_ = std::make_shared<Ahead>();
        ahead_->paths = paths;
        aheadPool_.start([this, ahead = ahead_] {
            // A document is opened only at the drop, and what follows it examined after that.
            std::optional<Plan> plan =
                examineAll(ahead->paths, ahead->stop, [](const QString&) { return false; });
            std::lock_guard lock(ahead->mutex);
            ahead->plan = std::move(plan);
            ahead->done = true;
            ahead->ready.notify_all();
        });
    }
    return DragOperationCopy;
}

void DropIntake::draggingExited()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    stopAhead();
}

void DropIntake::stopAhead()
{
    if (ahead_) {
        ahead_->stop = true;
        ahead_.reset(); // its thread holds it until it has stopped
    }
}

bool DropIntake::performDragOperation(const QStringList& paths)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (paths.isEmpty()) {
        stopAhead();
        return false;
    }
    std::optional<Plan> plan;
    if (ahead_ && ahead_->paths == paths) {
        const std::shared_ptr<Ahead> ahead = std::exchange(ahead_, {});
        std::unique_lock lock(ahead->mutex);
        ahead->ready.wait(lock, [&] { return ahead->done; });
        plan = std::move(ahead->plan);
    }
    stopAhead();
    if (!plan) {
        const std::atomic<bool> never{false};
        plan = examineAll(paths, never, [this](const QString& path) {
            bus_.post(Events::Open, sender_, {{QStringLiteral("path"), path}});
            return true;
        });
    }
    apply(*plan);
    bank_.setSelectionIndex(0);
    return true;
}

std::optional<DropIntake::Plan> DropIntake::examineAll(const QStringList& paths,
                                                       const std::atomic<bool>& stop,
                                                       const Opener& open) const
{
    Plan plan;
    // One folder, the usual drop: its tags are read while the walk goes on, as the walk finds
    // the files in their sorted order.
    if (paths.size() == 1) {
        const std::optional<QString> resolved = files_.resolve(paths.front());
        if (resolved && files_.isDirectory(*resolved)) {
            planTracks(
                [&](DropLoadQueue& queue) {
                    CoverSearch covers;
                    walkSorted(
                        *resolved, [&queue](const Found& found) { queue.add(found); }, covers,
                        stop);
                    queue.searchCover(std::move(covers));
                },
                plan, stop);
            return plan;
        }
    }
    std::vector<Found> collected;
    CoverSearch covers;
    for (const QString& path : paths) {
        const std::optional<bool> further = examine(path, collected, covers, plan, stop, open);
        if (!further)
            return std::nullopt;
        if (!*further)
            break;
    }
    // A dropped picture keeps its place as the cover; otherwise the folders of dropped files
    // may hold one.
    const bool picture = !plan.empty() && plan.back().kind == Step::Kind::Picture;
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
        planTracks(
            [&](DropLoadQueue& queue) {
                for (const Found& found : collected)
                    queue.add(found);
                queue.searchCover(std::move(covers));
            },
            plan, stop);
    return plan;
}

void DropIntake::apply(Plan& plan)
{
    bool artworkFlag = false;
    for (Step& step : plan) {
        switch (step.kind) {
        case Step::Kind::Picture:
            pics_.setImage(step.image);
            bus_.post(Events::Move);
            break;
        case Step::Kind::Tracks:
            reader_.showArtwork(step.loaded, artworkFlag);
            for (TrackRecord& record : step.tracks) {
                bank_.addObject(std::move(record));
                bus_.post(Events::Move);
            }
            break;
        case Step::Kind::FolderCover:
            // No embedded artwork became the cover: a folder's picture does, as a dropped one.
            if (!artworkFlag) {
                pics_.setImage(step.image);
                bus_.post(Events::Move);
            }
            break;
        }
    }
}

std::optional<bool> DropIntake::examine(const QString& dropped, std::vector<Found>& collected,
                                        CoverSearch& covers, Plan& plan,
                                        const std::atomic<bool>& stop, const Opener& open) const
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
            covers, stop);
        return true;
    }
    switch (FileKinds::kindOf(*resolved, LetterCase::Any)) {
    case FileKind::Audio:
        collected.push_back({*resolved, false, false});
        return true;
    case FileKind::CueSheet:
        collected.push_back({*resolved, true, false});
        return true;
    case FileKind::Image: {
        const std::optional<QByteArray> data = files_.readFile(*resolved);
        plan.push_back({.kind = Step::Kind::Picture,
                        .image = data ? decodeImage(*data, coverSide_) : QImage()});
        return false;
    }
    default:
        // A document only as written: "Notes.ALBUM" is passed over.
        if (FileKinds::kindOf(*resolved, LetterCase::Exact) == FileKind::Document &&
            !open(*resolved))
            return std::nullopt;
        return true;
    }
}

void DropIntake::walkSorted(const QString& folder, const std::function<void(const Found&)>& found,
                            CoverSearch& covers, const std::atomic<bool>& stop) const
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
        std::optional<QList<DropFileSystem::Entry>> folderEntries = {}; // a sheet's
    };
    std::vector<Item> pending{{QString(), QString(), true, false, false}};
    std::vector<Item> entries;
    while (!pending.empty() && !stop.load(std::memory_order_relaxed)) {
        const Item item = std::move(pending.back());
        pending.pop_back();
        if (!item.folder) {
            found({childPath(folder, item.relative), item.sheet, item.besideSheet, false, false,
                   item.folderEntries});
            continue;
        }
        const auto listed = files_.readDirectory(childPath(folder, item.relative));
        if (!listed)
            continue; // an unreadable folder is skipped, the rest of the drop goes on
        if (!coverFound) {
            const QString cover = DropLoadQueue::folderCoverIn(*listed);
            if (!cover.isEmpty()) {
                covers.listed.emplace_back(childPath(folder, item.relative), cover);
                coverFound = true;
            }
        }
        entries.clear();
        bool hasSheet = false;
        for (const DropFileSystem::Entry& entry : *listed) {
            const QString path = item.relative + entry.name;
            // Exactly as written: "Song.MP3" inside a folder is not taken.
            const FileKind kind = FileKinds::kindOf(entry.name, LetterCase::Exact);
            if (kind == FileKind::Audio)
                entries.push_back({entry.name, path, false, false, false});
            if (kind == FileKind::CueSheet)
                entries.push_back({entry.name, path, false, true, false, *listed});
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

void DropIntake::planTracks(const std::function<void(DropLoadQueue&)>& addItems, Plan& plan,
                            const std::atomic<bool>& stop) const
{
    DropLoadQueue queue(reader_, files_, coverSide_, &stop);
    // The workers hold the queue: they are done before it goes, however this scope ends.
    struct Joined {
        DropLoadQueue& queue;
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

    // Every file where its path puts it, those that sheets added among the others, its tracks
    // built on the workers.
    std::vector<DropLoadQueue::Build> order;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const Found found = queue.item(i);
        if (found.sheet)
            continue;
        const auto claim = sheetOf.constFind(found.path);
        if (claim == sheetOf.constEnd())
            order.push_back({i, -1, {}});
        else
            order.push_back({i, claim->first, claim->second});
    }
    if (!named.empty())
        std::stable_sort(order.begin(), order.end(), [&queue](const auto& a, const auto& b) {
            return queue.item(a.item).path < queue.item(b.item).path;
        });
    queue.buildTracks(order);
    queue.close();
    for (const DropLoadQueue::Build& build : order) {
        auto [tracks, loaded] = queue.takeTracks(build.item);
        plan.push_back(
            {.kind = Step::Kind::Tracks, .loaded = std::move(loaded), .tracks = std::move(tracks)});
    }
    if (std::optional<QImage> cover = queue.takeCover())
        plan.push_back({.kind = Step::Kind::FolderCover, .image = std::move(*cover)});
}
