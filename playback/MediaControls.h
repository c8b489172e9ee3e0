#pragma once

#include "core/IndexSet.h"
#include "core/OncePerTurn.h"
#include "playback/Transport.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class AlbumList;
class TrackLyrics;

// What the desktop's media controls show of the track: the selected record, which is the
// track that plays or that play would start.
struct MediaMetadata {
    QString trackId; // an object path, unique to the record's place and file
    QString title;
    QStringList artists;
    QString album;
    QString path;             // the track's file (lossless, core/NativePath.h)
    QString artUrl;           // file URL of the cover; empty without one
    std::int64_t length = -1; // microseconds; known only for the track the player holds
    int trackNumber = 0;      // the row's place in the album, from 1: the order it plays in
    QString lyrics;           // the words, known only for the track the player holds

    bool operator==(const MediaMetadata&) const = default;
};

// Everything about the player that the media controls follow and that can change.
struct MediaStatus {
    QString playbackStatus; // "Playing", "Paused" or "Stopped"
    MediaMetadata metadata;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false; // while the transport holds a player
    double volume = 1.0;
    QString loopStatus = QStringLiteral("None"); // "None", "Playlist" or "Track"

    bool operator==(const MediaStatus&) const = default;
};

// Names of the properties in MediaStatus, as the media-player interface spells them.
namespace MediaProperty {
inline const QString PlaybackStatus = QStringLiteral("PlaybackStatus");
inline const QString Metadata = QStringLiteral("Metadata");
inline const QString CanGoNext = QStringLiteral("CanGoNext");
inline const QString CanGoPrevious = QStringLiteral("CanGoPrevious");
inline const QString CanPlay = QStringLiteral("CanPlay");
inline const QString CanPause = QStringLiteral("CanPause");
inline const QString CanSeek = QStringLiteral("CanSeek");
inline const QString Volume = QStringLiteral("Volume");
inline const QString LoopStatus = QStringLiteral("LoopStatus");
} // namespace MediaProperty

// The repeat mode as the media-player interface names it, and back; nullopt for a name it does
// not have.
QString loopStatusName(Transport::Repeat repeat);
std::optional<Transport::Repeat> repeatFromLoopStatus(const QString& name);

// The track id when nothing is selected.
inline const QString NoTrackId = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// The track id of the record at that index with that path.
QString mediaTrackId(Index index, const QString& path);
// What the controls show for the album, the transport's state, the cover's URL, the player
// the transport holds, if any, the volume and the repeat mode.
MediaStatus mediaStatus(const AlbumList& bank, Transport::State state, const QString& artUrl,
                        const AudioPlayer* player = nullptr, double volume = 1.0,
                        Transport::Repeat repeat = Transport::Repeat::Off);
// The names of the properties that differ, in MediaStatus order.
QStringList changedMediaProperties(const MediaStatus& before, const MediaStatus& after);

// The player as the desktop's media controls (media keys, shell widgets) see it: maps their
// commands to the transport's, given as the user's own, and reports what they show whenever
// it changes. It knows no bus: the Linux side publishes it.
//
// Interface thread only.
class MediaControls : public QObject {
    Q_OBJECT
public:
    MediaControls(AlbumList& bank, Transport& transport, QObject* parent = nullptr);

    // Play/pause as the user's command. Play acts only when not playing, pause only when
    // playing.
    void playPause();
    void play();
    void pause();
    void next();
    void previous();
    void stop();

    // Where the listener is in the player's track, in microseconds; 0 when stopped or unknown.
    std::int64_t position() const;
    // Moves by `offset` microseconds from the position: before the start is the start, past the
    // end is the next track, as at the end of a track. Stopped, nothing.
    void seek(std::int64_t offset);
    // Moves to `position` in the track `trackId` names. Ignored, as the media-player interface
    // asks, when that is not the track the player holds or the position is outside it.
    void setPosition(const QString& trackId, std::int64_t position);
    // The volume of the player's own sound stream, 0 to 1.
    double volume() const;
    void setVolume(double volume);
    // The repeat mode as "None", "Playlist" or "Track"; another name changes nothing.
    void setLoopStatus(const QString& name);

    // The cover's file URL, empty for none.
    void setArtUrl(const QString& url);
    // The lyrics of the track the player holds (not owned), followed from now on.
    void followLyrics(const TrackLyrics& lyrics);

    // What the controls show now.
    MediaStatus status() const;

    // Whether what the controls are given to open (OpenUri) is something the player opens: a
    // folder, or by its extension in any case an audio file, a CUE sheet or an album document.
    static bool opens(const QString& path, bool folder);

Q_SIGNALS:
    // The properties that changed since the last report. Changes made in one go (a next
    // moves the selection and starts a player) come as one report, on the event loop.
    void changed(const QStringList& names);
    // The position jumped other than by playing on (a seek, a cue): where it is now.
    void seeked(std::int64_t position);

private:
    void touch();
    void report();

    AlbumList& bank_;
    Transport& transport_;
    QString artUrl_;
    const TrackLyrics* lyrics_ = nullptr; // not owned
    MediaStatus reported_;
    OncePerTurn reportTurn_{[this] { report(); }};
};
