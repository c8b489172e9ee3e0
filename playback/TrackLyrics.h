#pragma once

#include "core/InterfaceThread.h"
#include "core/Mailbox.h"
#include "core/TrackRecord.h"
#include "playback/AudioPlayer.h"
#include "playback/LyricsSource.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class AlbumList;
class Transport;

// The lyrics of the track the transport holds. They are read when a new player takes a track,
// on a thread of their own (which starts with the first track), and only the latest track's
// arrive; until then, and while the transport is stopped, there are none. Nothing is read for a
// drop or a selection, and nothing is kept past the track.
//
// Interface thread only, apart from the reader, which runs on the lyrics thread.
class TrackLyrics : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<Lyrics(const LyricsRequest&)>;

    TrackLyrics(const AlbumList& bank, const Transport& transport, Reader reader,
                QObject* parent = nullptr);
    // Waits for a read under way.
    ~TrackLyrics() override;

    const Lyrics& lyrics() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return lyrics_;
    }
    // Whether the lyrics are those of this record (its file and its part of it).
    bool areOf(const TrackRecord& record) const;

    // A CUE track's number in its sheet as far as the album tells: its place among the album's
    // tracks of the same file, by where they start.
    static int cueTrackNumber(const TrackRecords& records, const TrackRecord& record);

Q_SIGNALS:
    // New lyrics, or none, for the track the transport holds.
    void changed();

private:
    void followTransport();
    void set(Lyrics lyrics);
    void run(); // the lyrics thread

    const AlbumList& bank_;
    const Transport& transport_;
    const Reader reader_;
    Lyrics lyrics_;
    std::optional<TrackRecord> record_; // the track the lyrics are for (or are being read for)
    const AudioPlayer* player_ = nullptr;
    TrackSource playerSource_; // what player_ plays

    Mailbox mailbox_; // results, to the interface thread
    std::mutex mutex_;
    std::condition_variable wanted_;
    std::optional<std::pair<unsigned, LyricsRequest>> pending_;
    bool stop_ = false;
    std::thread thread_;
};
