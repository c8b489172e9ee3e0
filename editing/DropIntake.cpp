#include "editing/DropIntake.h"

#include "core/AlbumList.h"
#include "core/DesktopServices.h"
#include "core/EventBus.h"
#include "core/ImageCoding.h"
#include "core/InterfaceThread.h"

#include <QImage>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {
constexpr int MaxWorkers = 4;

// The tags of a drop's sorted paths, loaded by whichever thread claims each next path first.
// The results are taken in path order by the interface thread, which helps while it waits.
class LoadQueue {
public:
    LoadQueue(const QStringList& paths, const TrackMetadataReader& reader)
        : paths_(paths), reader_(reader), loaded_(size_t(paths.size())),
          done_(std::make_unique<std::atomic<bool>[]>(size_t(paths.size()))),
          firstArtwork_(paths.size())
    {
    }

    // Loads the next unclaimed path; false when every path has been claimed. Any thread.
    bool work()
    {
        const qsizetype k = next_.fetch_add(1);
        if (k >= paths_.size())
            return false;
        // Only the lowest-placed artwork can become the cover, so a path behind one already
        // found need not fetch and decode its own.
        TrackMetadataReader::Loaded loaded = reader_.load(paths_[k], k < firstArtwork_.load());
        if (loaded.hasArtwork) {
            qsizetype first = firstArtwork_.load();
            while (k < first && !firstArtwork_.compare_exchange_weak(first, k)) {
            }
        }
        loaded_[size_t(k)] = std::move(loaded);
        done_[size_t(k)].store(true);
        // Wakes the interface thread only when it sleeps, saving a system call per file.
        if (waiting_.load()) {
            std::lock_guard lock(mutex_);
            ready_.notify_all();
        }
        return true;
    }

    // The result for path i, once loaded; the interface thread loads others meanwhile.
    TrackMetadataReader::Loaded take(qsizetype i)
    {
        while (!done_[size_t(i)].load()) {
            if (work())
                continue;
            std::unique_lock lock(mutex_);
            waiting_.store(true);
            ready_.wait(lock, [&] { return done_[size_t(i)].load(); });
            waiting_.store(false);
        }
        return std::move(loaded_[size_t(i)]);
    }

private:
    const QStringList& paths_;
    const TrackMetadataReader& reader_;
    std::vector<TrackMetadataReader::Loaded> loaded_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::atomic<qsizetype> next_{0};
    std::atomic<qsizetype> firstArtwork_; // lowest index known to hold artwork
    std::atomic<bool> waiting_{false};    // the interface thread sleeps on ready_
    std::mutex mutex_;
    std::condition_variable ready_;
};

QString joined(const QString& folder, const QString& relative)
{
    return folder.endsWith(u'/') ? folder + relative : folder + u'/' + relative;
}
} // namespace

DropIntake::DropIntake(AlbumList& bank, EventBus& bus, CoverView& pics, const QObject* sender,
                       const DropFileSystem& files, const MetadataSource& tags, int coverSide)
    : bank_(bank), bus_(bus), pics_(pics), sender_(sender), files_(files),
      reader_(tags, pics, coverSide), coverSide_(coverSide)
{
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, MaxWorkers));
}

const QStringList& DropIntake::audioExtensions()
{
    static const QStringList extensions{
        QStringLiteral("mp3"),  QStringLiteral("mp4"), QStringLiteral("m4a"),
        QStringLiteral("wav"),  QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("wv"),  QStringLiteral("ape")};
    return extensions;
}

const QStringList& DropIntake::imageExtensions()
{
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"),
                                        QStringLiteral("jpeg")};
    return extensions;
}

QString DropIntake::pathExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot + 1) : QString();
}

bool DropIntake::performDragOperation(const QStringList& paths)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (paths.isEmpty())
        return false;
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
    const QString extension = pathExtension(*resolved);
    const QString lower = extension.toLower();
    if (audioExtensions().contains(lower)) {
        collected.append(*resolved);
        return true;
    }
    if (imageExtensions().contains(lower)) {
        showPicture(*resolved);
        bus_.post(Events::Move);
        return false;
    }
    if (extension == u"album")
        bus_.post(Events::Open, sender_, {{QStringLiteral("path"), *resolved}});
    return true;
}

void DropIntake::collectSubtree(const QString& folder, QStringList& collected) const
{
    // Depth-first without recursion, so that no depth of folders can exhaust the stack.
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString relative = pending.takeLast();
        const auto entries = files_.readDirectory(joined(folder, relative));
        if (!entries)
            continue; // an unreadable folder is skipped, the rest of the drop goes on
        for (const DropFileSystem::Entry& entry : *entries) {
            const QString path = relative + entry.name;
            // Exactly as written: "Song.MP3" inside a folder is not taken.
            if (audioExtensions().contains(pathExtension(entry.name)))
                collected.append(joined(folder, path));
            if (entry.descend)
                pending.append(path + u'/');
        }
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
    LoadQueue queue(sorted, reader_);
    // The workers hold the queue: they are done before it goes, however this scope ends.
    struct Joined {
        QThreadPool& pool;
        ~Joined() { pool.waitForDone(); }
    } joined{pool_};
    const int workers = int(std::min<qsizetype>(pool_.maxThreadCount(), sorted.size() - 1));
    for (int i = 0; i < workers; ++i)
        pool_.start([&queue] {
            while (queue.work()) {
            }
        });
    bool artworkFlag = false;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        bank_.addObject(reader_.finish(queue.take(i), artworkFlag));
        bus_.post(Events::Move);
    }
}
