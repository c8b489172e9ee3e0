/*
 * Plays the album through one current player, which the factory makes for the selected record.
 * Whip starts, pauses or resumes; skip and past move the selection, drop the player and leave the
 * start to whip; dead stops and returns to the first track. When a track ends,
 * audioPlayerDidFinishPlaying goes on through these same methods. Observers follow by
 * stateChanged, and announceNext tells the factory which track comes after the current one.
 */
#include "playback/Transport.h"

#include "core/AlbumList.h"
#include "core/InterfaceThread.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <utility>

namespace Images {
const QString Play = QStringLiteral("play");
const QString Pose = QStringLiteral("pose");
const QString Fore = QStringLiteral("fore");
const QString Rewd = QStringLiteral("rewd");
} // namespace Images

Transport::Transport(AlbumList& bank, AudioPlayerFactory& factory, FeedbackOverlay& feed,
                     SleepInhibitor& inhibitor, Sheets& sheets, const Localizer& text,
                     QObject* parent)
    : QObject(parent), bank_(bank), factory_(factory), sheets_(sheets), text_(text),
      feedback_(feed), sleep_(inhibitor)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    connect(&bank_, &AlbumList::changed, this, &Transport::albumChanged);
    connect(bank_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Transport::albumChanged);
    // The engine gets ready for the album's formats before the user presses play.
    connect(&bank_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { announceAlbumPaths(first, last); });
    // A reset replaces the rows without a rowsInserted signal, so the whole album is announced. An
    // empty one gives the range 0 to -1, which announces nothing.
    connect(&bank_, &QAbstractItemModel::modelReset, this,
            [this] { announceAlbumPaths(0, int(bank_.count()) - 1); });
}

Transport::~Transport()
{
    // Detached first, so that nothing the player does while it is destroyed calls back into a
    // transport that is itself going away.
    if (player_)
        player_->setDelegate(nullptr);
}

// Derived from the player on each call rather than stored: no player is Stopped, and a player that
// is not playing is Paused.
Transport::State Transport::state() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!player_)
        return State::Stopped;
    return player_->isPlaying() ? State::Playing : State::Paused;
}

// A playing player is paused whatever is selected. With track 3 paused and track 5 selected, the
// sources differ and track 5 starts anew; with track 3 selected, it resumes. A null sender marks a
// call from inside the transport, which skips the acts() call.
void Transport::whip(const void* sender)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (bank_.count() == 0)
        return;
    if (player_ && player_->isPlaying()) {
        player_->pause();
        if (sender)
            acts(Images::Pose);
        fall(nullptr);
        Q_EMIT stateChanged();
        return;
    }
    const TrackSource source = selectedSource();
    if (player_ && player_->source() == source) {
        player_->play();
        if (sender)
            acts(Images::Play);
        walk(nullptr);
        Q_EMIT stateChanged();
        return;
    }
    // Stopped, or paused on another track: the selected track starts from its beginning.
    discardPlayer();
    AudioPlayerFactory::Failure failure = AudioPlayerFactory::Failure::None;
    player_ = factory_.create(source, &failure);
    if (!player_) {
        // Skip and past drop a playing player without calling fall, so it is called here when no
        // new player takes over. The stopped state is reported before the alert begins.
        fall(nullptr);
        Q_EMIT stateChanged();
        alertCannotPlay(failure, source.path);
        return;
    }
    player_->setDelegate(this);
    player_->prepareToPlay();
    player_->play();
    if (sender)
        acts(Images::Play);
    walk(nullptr);
    announceNext(true);
    Q_EMIT stateChanged();
}

void Transport::skip(const void* sender)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (bank_.count() == 0)
        return;
    // In an album of 3 with row 2 selected, next is 3 and past the end: without repeat playback
    // stops, otherwise it wraps to row 0. Repeat::Track wraps too, because a skip leaves the
    // track.
    Index next = bank_.selectionIndex() + 1;
    if (next >= bank_.count()) {
        if (repeat_ == Repeat::Off) {
            dead();
            return;
        }
        next = 0;
    }
    bank_.setSelectionIndex(next);
    // The old player must go before whip is called, which would otherwise just pause it while it
    // plays.
    discardPlayer();
    if (sender)
        acts(Images::Fore);
    whip(nullptr);
}

void Transport::past(const void* sender)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (bank_.count() == 0)
        return;
    const Index index = bank_.selectionIndex();
    // On the first track nothing happens, in any repeat mode: there is no wrap to the end, and the
    // current player carries on.
    if (index == 0)
        return;
    bank_.setSelectionIndex(index - 1);
    discardPlayer();
    if (sender)
        acts(Images::Rewd);
    whip(nullptr);
}

void Transport::dead()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The player goes before the selection moves, so that albumChanged, which the move can
    // trigger, finds none and returns at once.
    if (player_) {
        player_->stop();
        discardPlayer();
    }
    if (bank_.count() > 0)
        bank_.setSelectionIndex(0);
    fall(nullptr);
    announceNext(false);
    Q_EMIT stateChanged();
}

void Transport::mouseUp(int clickCount)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (clickCount >= 2)
        whip(this);
}

std::int64_t Transport::position() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    return player_ ? player_->positionMicroseconds() : 0;
}

void Transport::seek(std::int64_t microseconds)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!player_)
        return;
    microseconds = std::max<std::int64_t>(microseconds, 0);
    const std::int64_t length = player_->lengthMicroseconds();
    // A negative length means unknown, and then the player alone decides. With a length of
    // 180000000, a seek to 179999999 stays in the track and one to 180000000 ends it.
    if (length >= 0 && microseconds >= length) {
        // As if the track had played to its end.
        AudioPlayer& player = *player_;
        audioPlayerDidFinishPlaying(player, true);
        return;
    }
    if (player_->seek(microseconds))
        Q_EMIT positionJumped(microseconds);
}

// Leaves a player that has not been started, so the state is Paused and whip then resumes from the
// cued place. Unlike in seek, a position at or past a known length is dropped and the track stays
// at its start. If the factory gives no player, the transport is stopped and no alert is shown.
void Transport::cueAt(std::int64_t microseconds)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (bank_.count() == 0)
        return;
    discardPlayer();
    fall(nullptr);
    player_ = factory_.create(selectedSource());
    if (player_) {
        player_->setDelegate(this);
        microseconds = std::max<std::int64_t>(microseconds, 0);
        const std::int64_t length = player_->lengthMicroseconds();
        if (microseconds > 0 && (length < 0 || microseconds < length))
            player_->seek(microseconds);
        player_->prepareToPlay();
        announceNext(true);
    }
    Q_EMIT stateChanged();
    // Read back from the player, since the requested position may have been out of range or
    // refused.
    if (player_)
        Q_EMIT positionJumped(player_->positionMicroseconds());
}

void Transport::setVolume(double volume)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // NaN fails every comparison, so the clamp would not bring it into range and the equality test
    // would not stop it.
    if (std::isnan(volume))
        return;
    volume = std::clamp(volume, 0.0, 1.0);
    if (volume == volume_)
        return;
    volume_ = volume;
    factory_.setVolume(volume_);
    Q_EMIT volumeChanged(volume_);
}

void Transport::setRepeat(Repeat repeat)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (repeat == repeat_)
        return;
    repeat_ = repeat;
    // The repeat mode decides what follows the current track, so the factory hears at once if that
    // has changed.
    if (player_)
        announceNext(false);
    Q_EMIT repeatChanged(repeat_);
}

void Transport::audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // A report from a player that is no longer the current one must not move the album on.
    if (&player != player_.get())
        return;
    // Marks this player as being in the middle of a call, so that discardPlayer, reached through
    // the branches below, puts off deleting it. It must be cleared again before returning.
    reporting_ = &player;
    // A success resets the count. In a repeating album of 3, the third failure in a row reaches
    // the track count and stops playback.
    failedInARow_ = successfully ? 0 : failedInARow_ + 1;
    if (repeat_ != Repeat::Off && failedInARow_ >= bank_.count()) {
        // Every track gave up in turn: repeating would go round the album for ever, unheard.
        failedInARow_ = 0;
        dead();
    } else if (repeat_ == Repeat::Track && successfully) {
        // Without a player, whip starts the same selection from its beginning.
        discardPlayer();
        whip(nullptr);
    } else {
        // A track the player gave up on leads to the next one, even when repeating the track.
        skip(nullptr);
    }
    reporting_ = nullptr;
}

void Transport::audioPlayerLostOutput(AudioPlayer& player)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (&player != player_.get())
        return;
    // Kept, not ended: play/pause resumes this player where the listener stopped hearing.
    player_->pause();
    fall(nullptr);
    Q_EMIT stateChanged();
    alertCannotPlay(AudioPlayerFactory::Failure::NoSoundOutput, player_->path());
}

TrackSource Transport::selectedSource() const
{
    const Index index = bank_.selectionIndex();
    if (index >= bank_.count())
        return {};
    return TrackSource::of(bank_.arrangedObjects().at(qsizetype(index)));
}

void Transport::discardPlayer()
{
    if (!player_)
        return;
    // Detached before it is stopped or deleted, so that neither step reports back here.
    player_->setDelegate(nullptr);
    if (player_.get() != reporting_) {
        player_.reset();
        return;
    }
    // The player is still on the stack below us: silence it now, delete it afterwards.
    player_->stop();
    // retired_ takes over ownership, which leaves player_ empty, so the caller can create the next
    // player right away.
    retired_.push_back(std::move(player_));
    retire_.request();
}

// Any failure other than NoSoundOutput is presented as missing files, and only then is the path
// shown.
void Transport::alertCannotPlay(AudioPlayerFactory::Failure failure, const QString& path)
{
    Alert alert;
    if (failure == AudioPlayerFactory::Failure::NoSoundOutput) {
        alert.messageText = text_.text(QT_TRANSLATE_NOOP("Platterly", "No Sound Output"));
        alert.informativeText = text_.text(QT_TRANSLATE_NOOP(
            "Platterly", "No sound output is available. Platterly can not reach a sound server."));
    } else {
        alert.messageText = text_.text(QT_TRANSLATE_NOOP("Platterly", "Missing Audio Files"));
        alert.informativeText = text_.text(
            QT_TRANSLATE_NOOP("Platterly", "Audio files might be deleted, moved or renamed. "
                                           "Platterly can not play this album."));
        alert.detailedText = path; // the track that could not be opened
    }
    alert.buttons << text_.text(QT_TRANSLATE_NOOP("Platterly", "OK"));
    sheets_.beginAlert(alert, [](int) {});
}

void Transport::albumChanged()
{
    if (!player_)
        return;
    // Emptying the album while a track plays stops it: nothing else could.
    if (bank_.count() == 0) {
        dead();
        return;
    }
    nextTurn_.request();
}

void Transport::announceAlbumPaths(int first, int last)
{
    // Only while the factory has something to get ready: then a row costs nothing here, not even
    // the look-up of its path.
    const auto& records = bank_.arrangedObjects();
    // The factory is asked again before each row, so the loop ends as soon as it wants no more
    // paths.
    for (int row = first; row <= last && factory_.wantsPaths(); ++row)
        factory_.prepareFor(records.at(row).value(TrackKey::Path));
}

// In an album of 4 with row 3 selected, the next track is row 3 under Repeat::Track, row 0 under
// Repeat::Album, and an empty source without repeat. No player also means an empty source.
void Transport::announceNext(bool always)
{
    TrackSource next;
    const Index selected = player_ ? bank_.selectionIndex() : NoIndex;
    Index following = NoIndex;
    if (selected == NoIndex || selected >= bank_.count())
        following = NoIndex;
    else if (repeat_ == Repeat::Track)
        following = selected;
    else if (selected + 1 < bank_.count())
        following = selected + 1;
    else if (repeat_ == Repeat::Album)
        following = 0;
    if (following != NoIndex)
        next = TrackSource::of(bank_.arrangedObjects().at(qsizetype(following)));
    // An unchanged next track is not announced twice, except after a new player is made, when
    // callers pass true.
    if (!always && next == next_)
        return;
    next_ = next;
    factory_.setNext(next);
}
