/*
 * Reads the lyrics of the player's track on a separate thread and publishes them on the interface
 * thread. On stateChanged, followTransport compares the player with the last one, settles the
 * record, clears the old lyrics and leaves a request in pending_ under mutex_. The lyrics thread
 * takes it in run, calls the reader and posts the result through mailbox_ to set, under the number
 * that ties it to its track.
 */
#include "playback/TrackLyrics.h"

#include "core/AlbumList.h"
#include "core/InterfaceThread.h"
#include "playback/Transport.h"

namespace {
// A record's file and part: its lyrics do not change with an edit of its tags.
bool sameTrack(const TrackRecord& a, const TrackRecord& b)
{
    return a.value(TrackKey::Path) == b.value(TrackKey::Path) && trackRange(a) == trackRange(b);
}
} // namespace

TrackLyrics::TrackLyrics(const AlbumList& bank, const Transport& transport, Reader reader,
                         QObject* parent)
    : QObject(parent), bank_(bank), transport_(transport), reader_(std::move(reader))
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    connect(&transport_, &Transport::stateChanged, this, &TrackLyrics::followTransport);
}

TrackLyrics::~TrackLyrics()
{
    {
        // Set under the mutex, so that the change can not fall between the lyrics thread's test of
        // stop_ and its going to sleep, where the notification would be lost.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wanted_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

bool TrackLyrics::areOf(const TrackRecord& record) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Empty lyrics belong to no record, so this is false while a read is under way.
    return record_ && !lyrics_.isEmpty() && sameTrack(*record_, record);
}

int TrackLyrics::cueTrackNumber(const TrackRecords& records, const TrackRecord& record)
{
    bool ok = false;
    const int number = record.value(TrackKey::CueTrack).toInt(&ok);
    if (ok && number >= 1 && number <= 99)
        return number;
    // Records from before the sheet's number was kept: the place among the file's tracks.
    const QString path = record.value(TrackKey::Path);
    const qint64 start = trackRange(record).startFrame;
    // For tracks of one file starting at frames 0, 1000 and 2000, the last has two earlier starts
    // and gets 3. The strict comparison keeps the record from counting itself.
    int place = 1;
    for (const TrackRecord& other : records)
        if (other.value(TrackKey::Path) == path && other.contains(TrackKey::Start) &&
            trackRange(other).startFrame < start)
            ++place;
    return place;
}

void TrackLyrics::followTransport()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const AudioPlayer* player =
        transport_.state() == Transport::State::Stopped ? nullptr : transport_.sharedPlayer();
    // A pause or a resume keeps the player. A new one may come at the address of the one it
    // replaced: what it plays tells them apart.
    const TrackSource source = player ? player->source() : TrackSource();
    if (player == player_ && source == playerSource_)
        return;
    // Kept only for comparison: the transport owns the player and may delete it, so this pointer
    // must not be dereferenced later.
    player_ = player;
    playerSource_ = source;
    const QString path = source.path;
    const unsigned request = mailbox_.renew();
    if (!player) {
        record_.reset();
        set({});
        return;
    }
    // The track the player holds: the selection it was started from.
    const TrackRecords& records = bank_.arrangedObjects();
    const Index selected = bank_.selectionIndex();
    auto holds = [&source](const TrackRecord& r) {
        return r.value(TrackKey::Path) == source.path && trackRange(r) == source.range;
    };
    std::optional<TrackRecord> record;
    if (selected < bank_.count() && holds(records.at(qsizetype(selected))))
        record = records.at(qsizetype(selected));
    for (qsizetype i = 0; !record && i < records.size(); ++i)
        if (holds(records.at(i)))
            record = records.at(i);
    if (!record) {
        // The row may have left the album while its track plays. A record built from the source
        // still lets areOf recognise the track; a negative endFrame means no end, so none is
        // stored.
        record = makeTrackRecord(path, {}, {}, {});
        if (source.isPart()) {
            record->insert(TrackKey::Start, QString::number(source.range.startFrame));
            if (source.range.endFrame >= 0)
                record->insert(TrackKey::End, QString::number(source.range.endFrame));
        }
    }
    // Empty lyrics do not count as an answer here: the same track is then read again, since its
    // earlier request has just been superseded.
    if (record_ && sameTrack(*record_, *record) && !lyrics_.isEmpty())
        return; // the same track again: the same lyrics
    record_ = record;
    set({});

    LyricsRequest wanted;
    wanted.path = path;
    wanted.range = source.range;
    if (!wanted.range.wholeFile())
        wanted.cueTrackNumber = cueTrackNumber(records, *record);
    wanted.length = player->lengthMicroseconds();
    {
        const std::lock_guard lock(mutex_);
        // Replaces a request the thread has not taken yet, so tracks skipped over quickly are not
        // read.
        pending_.emplace(request, std::move(wanted));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wanted_.notify_one();
}

void TrackLyrics::set(Lyrics lyrics)
{
    if (lyrics == lyrics_)
        return;
    lyrics_ = std::move(lyrics);
    Q_EMIT changed();
}

void TrackLyrics::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stop_ || pending_; });
        if (stop_)
            return;
        const auto [request, wanted] = std::move(*pending_);
        pending_.reset();
        // The reader runs without the lock, so that followTransport can leave the next request
        // without waiting for a slow read.
        lock.unlock();
        Lyrics lyrics = reader_(wanted);
        mailbox_.postFor(request,
                         [this, lyrics = std::move(lyrics)]() mutable { set(std::move(lyrics)); });
        lock.lock();
    }
}
