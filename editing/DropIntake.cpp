#include "editing/DropIntake.h"

#include "core/AlbumList.h"
#include "core/DesktopServices.h"
#include "core/EventBus.h"
#include "core/FileKinds.h"
#include "core/ImageCoding.h"
#include "core/InterfaceThread.h"

#include <QImage>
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
} // namespace

// The tags of a drop's paths, which come in sorted while the folders are still being walked,
// loaded by whichever thread claims each next path first. The results are taken in path order
// by the interface thread, which helps while it waits.
class DropIntake::LoadQueue {
public:
    explicit LoadQueue(const TrackMetadataReader& reader) : reader_(reader) {}

    // Interface thread: the next path, after every path added before.
    void add(QString path)
    {
        std::lock_guard lock(mutex_);
        paths_.push_back(std::move(path));
        results_.emplace_back();
        done_.push_back(false);
        // Wakes a worker only when one sleeps, saving a system call per file.
        if (idleWorkers_ > 0)
            workReady_.notify_one();
    }
    // Interface thread: no more paths come.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        workReady_.notify_all();
    }
    qsizetype size() const
    {
        std::lock_guard lock(mutex_);
        return qsizetype(paths_.size());
    }

    // Loads the next unclaimed path, waiting for one while paths may still come; false once
    // every path is claimed and no more come. Any thread.
    bool work()
    {
        std::unique_lock lock(mutex_);
        ++idleWorkers_;
        workReady_.wait(lock, [&] { return next_ < paths_.size() || closed_; });
        --idleWorkers_;
        if (next_ >= paths_.size())
            return false;
        const std::size_t k = next_++;
        const QString path = paths_[k];
        // Only the lowest-placed artwork can become the cover, so a path behind one already
        // found need not fetch and decode its own.
        const bool wantArtwork = k < firstArtwork_;
        lock.unlock();
        TrackMetadataReader::Loaded loaded = reader_.load(path, wantArtwork);
        lock.lock();
        if (loaded.hasArtwork)
            firstArtwork_ = std::min(firstArtwork_, k);
        results_[k] = std::move(loaded);
        done_[k] = true;
        if (taking_)
            ready_.notify_all();
        return true;
    }

    // Interface thread, after close(): the result for path i; loads others meanwhile.
    TrackMetadataReader::Loaded take(qsizetype i)
    {
        const auto k = std::size_t(i);
        for (;;) {
            std::unique_lock lock(mutex_);
            if (!done_[k] && next_ >= paths_.size()) {
                taking_ = true;
                ready_.wait(lock, [&] { return bool(done_[k]); });
                taking_ = false;
            }
            if (done_[k])
                return std::move(results_[k]);
            lock.unlock();
            work();
        }
    }

private:
    const TrackMetadataReader& reader_;
    mutable std::mutex mutex_;
    std::condition_variable workReady_; // a path to claim, or the end
    std::condition_variable ready_;     // a result, for the interface thread
    std::vector<QString> paths_;
    std::vector<TrackMetadataReader::Loaded> results_;
    std::vector<char> done_;
    std::size_t next_ = 0;
    std::size_t firstArtwork_ = SIZE_MAX; // lowest index known to hold artwork
    int idleWorkers_ = 0;
    bool closed_ = false;
    bool taking_ = false; // the interface thread sleeps on ready_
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
                walkSorted(*resolved, [&queue](QString path) { queue.add(std::move(path)); });
            });
            bank_.setSelectionIndex(0);
            return true;
        }
    }
    QStringList collected;
    for (const QString& path : paths)
        if (!examine(path, collected))
            break;
    // QString's ordering compares UTF-16 code units, case-sensitive, without locale rules.
    std::sort(collected.begin(), collected.end());
    appendTracks(collected);
    bank_.setSelectionIndex(0);
    return true;
}

bool DropIntake::examine(const QString& dropped, QStringList& collected)
{
    const std::optional<QString> resolved = files_.resolve(dropped);
    if (!resolved)
        return true;
    if (files_.isDirectory(*resolved)) {
        collectSubtree(*resolved, collected);
        return true;
    }
    switch (FileKinds::kindOf(*resolved, LetterCase::Any)) {
    case FileKind::Audio:
        collected.append(*resolved);
        return true;
    case FileKind::Image:
        showPicture(*resolved);
        bus_.post(Events::Move);
        return false;
    default:
        // A document only as written: "Notes.ALBUM" is passed over.
        if (FileKinds::kindOf(*resolved, LetterCase::Exact) == FileKind::Document)
            bus_.post(Events::Open, sender_, {{QStringLiteral("path"), *resolved}});
        return true;
    }
}

void DropIntake::collectSubtree(const QString& folder, QStringList& collected) const
{
    walkSorted(folder, [&collected](QString path) { collected.append(std::move(path)); });
}

void DropIntake::walkSorted(const QString& folder, const std::function<void(QString)>& found) const
{
    // A folder's entries are taken in the order their paths sort in, a folder's name counted
    // with its slash, so that the walk meets the files in the order of their whole paths.
    // Depth-first without recursion, so that no depth of folders can exhaust the stack.
    struct Item {
        QString key;      // the name, with a slash for a folder
        QString relative; // to the dropped folder
        bool folder;
    };
    std::vector<Item> pending{{QString(), QString(), true}};
    std::vector<Item> entries;
    while (!pending.empty()) {
        const Item item = std::move(pending.back());
        pending.pop_back();
        if (!item.folder) {
            found(joined(folder, item.relative));
            continue;
        }
        const auto listed = files_.readDirectory(joined(folder, item.relative));
        if (!listed)
            continue; // an unreadable folder is skipped, the rest of the drop goes on
        entries.clear();
        for (const DropFileSystem::Entry& entry : *listed) {
            const QString path = item.relative + entry.name;
            // Exactly as written: "Song.MP3" inside a folder is not taken.
            if (FileKinds::kindOf(entry.name, LetterCase::Exact) == FileKind::Audio)
                entries.push_back({entry.name, path, false});
            if (entry.descend)
                entries.push_back({entry.name + u'/', path + u'/', true});
        }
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

void DropIntake::appendTracks(const QStringList& sorted)
{
    if (sorted.isEmpty())
        return;
    appendTracks([&sorted](LoadQueue& queue) {
        for (const QString& path : sorted)
            queue.add(path);
    });
}

void DropIntake::appendTracks(const std::function<void(LoadQueue&)>& addPaths)
{
    LoadQueue queue(reader_);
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
    addPaths(queue);
    queue.close();
    bool artworkFlag = false;
    const qsizetype count = queue.size();
    for (qsizetype i = 0; i < count; ++i) {
        bank_.addObject(reader_.finish(queue.take(i), artworkFlag));
        bus_.post(Events::Move);
    }
}
