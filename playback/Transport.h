#pragma once

#include "core/DesktopServices.h"
#include "core/IndexSet.h"
#include "core/InterfaceThread.h"
#include "core/OncePerTurn.h"
#include "playback/AudioPlayer.h"
#include "playback/Feedback.h"
#include "playback/SleepPrevention.h"

#include <QObject>
#include <memory>
#include <utility>
#include <vector>

class AlbumList;

// Turns the album list's selection into sound: play/pause, next, previous, stop and the
// automatic step to the next track, around one audio player. The current track is always
// the album's selection, read afresh at every command; the transport's only memory is the
// player. A sender that is not null means the user gave the command, and only then is a
// feedback image shown. Sleep prevention is held exactly while a track plays.
//
// Interface thread only.
class Transport : public QObject, public AudioPlayerDelegate {
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused };
    // What follows the end of a track. Off: the next track, and after the last one a stop.
    // Album: after the last track the first, joined as any two tracks are. Track: the same
    // track again, joined the same way.
    enum class Repeat { Off, Album, Track };

    Transport(AlbumList& bank, AudioPlayerFactory& factory, FeedbackOverlay& feed,
              SleepInhibitor& inhibitor, Sheets& sheets, const Localizer& text,
              QObject* parent = nullptr);
    ~Transport() override;

    // Play/pause.
    void whip(const void* sender);
    // Next track; after the last one, stop, or the first track when repeating.
    void skip(const void* sender);
    // Previous track; on the first one, nothing.
    void past(const void* sender);
    // Stop, first track selected.
    void dead();
    // A click run on the main view: every click from the second on toggles play/pause.
    void mouseUp(int clickCount);

    // Where the listener is in the player's track, in microseconds: 0 when stopped, -1 when the
    // player does not know.
    std::int64_t position() const;
    // Moves within the player's track, playing or paused as it was: below 0 is 0, at or past its
    // end goes on as the end of the track does. Stopped, it does nothing.
    void seek(std::int64_t microseconds);
    // A paused player for the selected track at that place, so that the next play/pause goes on
    // from there: no sleep prevention, no feedback image, nothing heard. When the track does not
    // open the transport stays stopped, silently: play says why.
    void cueAt(std::int64_t microseconds);

    // The volume of the player's own sound stream, 0 to 1 (clamped), for every track from now on.
    double volume() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return volume_;
    }
    void setVolume(double volume);

    Repeat repeat() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return repeat_;
    }
    void setRepeat(Repeat repeat);

    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override;
    // The sound output stayed away while playing: paused at the place, with the alert.
    void audioPlayerLostOutput(AudioPlayer& player) override;

    // Feedback image for a second; hide it.
    void acts(const QString& name) { feedback_.acts(name); }
    void fade() { feedback_.fade(); }
    // Take and release sleep prevention.
    void walk(const void* sender) { sleep_.walk(sender); }
    void fall(const void* sender) { sleep_.fall(sender); }

    State state() const;
    const AudioPlayer* sharedPlayer() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return player_.get();
    }
    bool isSleepPrevented() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return sleep_.isHeld();
    }

Q_SIGNALS:
    // The state may have changed (played, paused, resumed, stopped, failed to start).
    void stateChanged();
    // The position moved other than by playing on (a seek, a cue): where it is now.
    void positionJumped(std::int64_t microseconds);
    void volumeChanged(double volume);
    void repeatChanged(Transport::Repeat repeat);

private:
    TrackSource selectedSource() const;
    // Ends the player's playback and lets it go; a player that is reporting its end right
    // now is deleted only once its report has returned.
    void discardPlayer();
    void alertCannotPlay(AudioPlayerFactory::Failure failure, const QString& path);
    void albumChanged();
    // Tells the factory which track would follow the selection.
    void announceNext(bool always);
    // Tells the factory of tracks that came into the album (rows first to last), while it has
    // something to get ready for them.
    void announceAlbumPaths(int first, int last);

    AlbumList& bank_;
    AudioPlayerFactory& factory_;
    Sheets& sheets_;
    const Localizer& text_;
    Feedback feedback_;
    SleepPrevention sleep_;

    std::unique_ptr<AudioPlayer> player_; // sharedPlayer
    AudioPlayer* reporting_ = nullptr;    // the player inside its end-of-track report
    std::vector<std::unique_ptr<AudioPlayer>> retired_;
    OncePerTurn retire_{[this] { retired_.clear(); }};
    TrackSource next_;
    // Edits come in bursts (a drop appends track after track): the factory is told once.
    OncePerTurn nextTurn_{[this] {
        if (player_)
            announceNext(false);
    }};
    double volume_ = 1.0;
    Repeat repeat_ = Repeat::Off;
    Index failedInARow_ = 0; // tracks that gave up part-way, one after the other
};
