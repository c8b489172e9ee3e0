/*
 * Presents the player to the desktop's media controls in MPRIS terms and passes their commands on
 * to the transport. mediaStatus builds a full snapshot from the album list, the transport and the
 * player; status() adds the lyrics. Signals from the list, the transport and the lyrics lead
 * through touch to report, which compares a new snapshot with the last one reported and announces
 * the names of the properties that differ. Commands return no result: what they change comes back
 * by the same signals.
 */
#include "playback/MediaControls.h"

#include "core/AlbumList.h"
#include "core/FileKinds.h"
#include "core/InterfaceThread.h"
#include "core/NativePath.h"
#include "playback/TrackLyrics.h"

#include <QCryptographicHash>
#include <algorithm>

// The index keeps rows apart that share a path, such as the tracks of one CUE file. It also means
// that a track which moves in the list gets a new id. Of the digest 16 hex digits, 64 bits, are
// kept.
QString mediaTrackId(Index index, const QString& path)
{
    // Object path elements allow only [A-Za-z0-9_]: the path goes in as a digest.
    const QByteArray digest =
        QCryptographicHash::hash(nativePath(path), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("/org/platterly/track/%1_%2").arg(index).arg(QLatin1String(digest));
}

// These are MPRIS's LoopStatus values, where "Playlist" means repeating the whole list; here that
// is the album.
QString loopStatusName(Transport::Repeat repeat)
{
    switch (repeat) {
    case Transport::Repeat::Album:
        return QStringLiteral("Playlist");
    case Transport::Repeat::Track:
        return QStringLiteral("Track");
    case Transport::Repeat::Off:
        break;
    }
    return QStringLiteral("None");
}

// Searches through loopStatusName instead of a second table, so the two directions cannot
// disagree. The comparison is exact: "playlist" in lower case gives nothing.
std::optional<Transport::Repeat> repeatFromLoopStatus(const QString& name)
{
    for (Transport::Repeat repeat :
         {Transport::Repeat::Off, Transport::Repeat::Album, Transport::Repeat::Track})
        if (name == loopStatusName(repeat))
            return repeat;
    return std::nullopt;
}

MediaStatus mediaStatus(const AlbumList& bank, Transport::State state, const QString& artUrl,
                        const AudioPlayer* player, double volume, Transport::Repeat repeat)
{
    MediaStatus status;
    status.volume = volume;
    status.loopStatus = loopStatusName(repeat);
    status.canSeek = player != nullptr;
    switch (state) {
    case Transport::State::Playing:
        status.playbackStatus = QStringLiteral("Playing");
        break;
    case Transport::State::Paused:
        status.playbackStatus = QStringLiteral("Paused");
        break;
    case Transport::State::Stopped:
        status.playbackStatus = QStringLiteral("Stopped");
        break;
    }
    const Index count = bank.count();
    const Index selected = bank.selectionIndex();
    status.canPlay = status.canPause = count > 0;
    // Without a selected row there is no record to read, so the metadata holds just the id that
    // stands for no track.
    if (selected >= count) {
        status.metadata.trackId = NoTrackId;
        return status;
    }
    // On the last of three tracks 2 + 1 < 3 fails, so a next track is offered there only while
    // something repeats. Going back does not wrap: the first row offers no previous track.
    status.canGoNext = selected + 1 < count || repeat != Transport::Repeat::Off;
    status.canGoPrevious = selected > 0;
    const TrackRecord& record = bank.arrangedObjects().at(qsizetype(selected));
    MediaMetadata& metadata = status.metadata;
    metadata.trackId = mediaTrackId(selected, record.value(TrackKey::Path));
    // The place in the list, counted from 1, not a number from the file's tags.
    metadata.trackNumber = int(selected) + 1;
    metadata.title = record.value(TrackKey::Title);
    const QString artist = record.value(TrackKey::Artist);
    if (!artist.isEmpty())
        metadata.artists << artist;
    metadata.album = record.value(TrackKey::Album);
    metadata.path = record.value(TrackKey::Path);
    metadata.artUrl = artUrl;
    // The selection can be on another track than the one the player holds, whose length would then
    // be shown for the wrong title. In that case the length keeps its default.
    if (player && player->source() == TrackSource::of(record))
        metadata.length = player->lengthMicroseconds();
    return status;
}

// A field added to MediaStatus needs its comparison here as well, or its change alone is never
// announced. The whole metadata counts as one property, so a new title, cover or lyrics text sends
// all of it.
QStringList changedMediaProperties(const MediaStatus& before, const MediaStatus& after)
{
    QStringList names;
    if (before.playbackStatus != after.playbackStatus)
        names << MediaProperty::PlaybackStatus;
    if (before.metadata != after.metadata)
        names << MediaProperty::Metadata;
    if (before.canGoNext != after.canGoNext)
        names << MediaProperty::CanGoNext;
    if (before.canGoPrevious != after.canGoPrevious)
        names << MediaProperty::CanGoPrevious;
    if (before.canPlay != after.canPlay)
        names << MediaProperty::CanPlay;
    if (before.canPause != after.canPause)
        names << MediaProperty::CanPause;
    if (before.canSeek != after.canSeek)
        names << MediaProperty::CanSeek;
    if (before.volume != after.volume)
        names << MediaProperty::Volume;
    if (before.loopStatus != after.loopStatus)
        names << MediaProperty::LoopStatus;
    return names;
}

MediaControls::MediaControls(AlbumList& bank, Transport& transport, QObject* parent)
    : QObject(parent), bank_(bank), transport_(transport)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Taken before the signals are connected, as the state that the first report is compared with.
    reported_ = status();
    connect(&transport_, &Transport::stateChanged, this, &MediaControls::touch);
    connect(&transport_, &Transport::volumeChanged, this, &MediaControls::touch);
    connect(&transport_, &Transport::repeatChanged, this, &MediaControls::touch);
    connect(&transport_, &Transport::positionJumped, this, &MediaControls::seeked);
    connect(&bank_, &AlbumList::changed, this, &MediaControls::touch);
    // And what only the table shows changes too: a track's length is in the metadata.
    connect(&bank_, &QAbstractItemModel::dataChanged, this, &MediaControls::touch);
    connect(bank_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MediaControls::touch);
}

// Each command is the user's, so the transport shows its feedback image; we are the sender.
void MediaControls::playPause()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    transport_.whip(this);
}

void MediaControls::play()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // whip is the same call that playPause makes, so the state is checked first: a second play
    // would otherwise pause the track.
    if (transport_.state() != Transport::State::Playing)
        transport_.whip(this);
}

void MediaControls::pause()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The reverse of play: when paused or stopped, whip would start the music.
    if (transport_.state() == Transport::State::Playing)
        transport_.whip(this);
}

void MediaControls::next()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    transport_.skip(this);
}

void MediaControls::previous()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    transport_.past(this);
}

void MediaControls::stop()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    transport_.dead();
}

std::int64_t MediaControls::position() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The transport gives a negative position while it is unknown; the controls get 0 for it.
    return std::max<std::int64_t>(transport_.position(), 0);
}

void MediaControls::seek(std::int64_t offset)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (transport_.state() == Transport::State::Stopped)
        return;
    // The offset is relative and may be negative. It counts from position(), so an unknown
    // position is taken as 0. The sum is handed on unclamped and can lie before the start or past
    // the end.
    transport_.seek(position() + offset);
}

// The id guards against a late request: if the selection moved on after the desktop read the id,
// the position was meant for another track and is ignored. A negative length, which means it is
// not known, also refuses the request, as there is no end to check against. With a length of
// 200,000,000 a position of exactly that is still accepted.
void MediaControls::setPosition(const QString& trackId, std::int64_t position)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const MediaStatus now = status();
    const AudioPlayer* player = transport_.sharedPlayer();
    // The track shown is the selection; it must be the one the player holds.
    if (!player || trackId != now.metadata.trackId || now.metadata.length < 0 || position < 0 ||
        position > now.metadata.length)
        return;
    transport_.seek(position);
}

double MediaControls::volume() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    return transport_.volume();
}

void MediaControls::setVolume(double volume)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    transport_.setVolume(volume);
}

void MediaControls::setLoopStatus(const QString& name)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // A name that is not one of the three leaves the repeat mode as it is.
    if (const auto repeat = repeatFromLoopStatus(name))
        transport_.setRepeat(*repeat);
}

void MediaControls::setArtUrl(const QString& url)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (url == artUrl_)
        return;
    artUrl_ = url;
    touch();
}

void MediaControls::followLyrics(const TrackLyrics& lyrics)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Just the address is kept, and status() reads through it at each call, so the lyrics object
    // must outlive its use here. The touch below picks up lyrics that were there before the
    // connection.
    lyrics_ = &lyrics;
    connect(lyrics_, &TrackLyrics::changed, this, &MediaControls::touch);
    touch();
}

MediaStatus MediaControls::status() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    MediaStatus status = mediaStatus(bank_, transport_.state(), artUrl_, transport_.sharedPlayer(),
                                     transport_.volume(), transport_.repeat());
    // The selection shows; its words only when they are those of the track the player holds.
    const Index selected = bank_.selectionIndex();
    // The row is checked against the count first, as it is used to index the list. Synced lyrics
    // go out as plain words without their times.
    if (lyrics_ && selected < bank_.count() &&
        lyrics_->areOf(bank_.arrangedObjects().at(qsizetype(selected))))
        status.metadata.lyrics = lyrics_->lyrics().plainText();
    return status;
}

bool MediaControls::opens(const QString& path, bool folder)
{
    if (folder)
        return true;
    const FileKind kind = FileKinds::kindOf(path, LetterCase::Any);
    return kind == FileKind::Audio || kind == FileKind::Document || kind == FileKind::CueSheet;
}

void MediaControls::touch()
{
    // Nothing is compared here, so signals may come in freely, even when nothing the desktop sees
    // has changed; report sorts that out.
    reportTurn_.request();
}

void MediaControls::report()
{
    MediaStatus now = status();
    const QStringList names = changedMediaProperties(reported_, now);
    if (names.isEmpty())
        return;
    // Stored before the signal goes out, so that a receiver which causes another report is
    // compared with the new state and the same change is not announced twice. A value that changed
    // and changed back between two reports is not announced at all.
    reported_ = std::move(now);
    Q_EMIT changed(names);
}
