#pragma once

#include "playback/AudioPlayer.h"
#include "playback/FeedbackOverlay.h"
#include "playback/SleepInhibitor.h"

#include <QSet>
#include <QStringList>
#include <vector>

class FakePlayerFactory;

// A player whose end of track the test calls for. It records what the transport asked of it.
class FakePlayer : public AudioPlayer {
public:
    FakePlayer(const TrackSource& source, FakePlayerFactory& factory);
    ~FakePlayer() override;

    void setDelegate(AudioPlayerDelegate* delegate) override { delegate_ = delegate; }
    bool prepareToPlay() override
    {
        ++prepares;
        return true;
    }
    bool play() override
    {
        playing_ = true;
        ++plays;
        return true;
    }
    void pause() override { playing_ = false; }
    void stop() override
    {
        playing_ = false;
        ++stops;
    }
    bool isPlaying() const override { return playing_; }
    const TrackSource& source() const override { return source_; }
    std::int64_t lengthMicroseconds() const override { return length; }
    std::int64_t positionMicroseconds() const override
    {
        ++positionReads;
        return position;
    }
    bool seek(std::int64_t microseconds) override
    {
        seeks.push_back(microseconds);
        if (seekable)
            position = microseconds;
        return seekable;
    }

    // Reports the end as a real player would, then keeps using itself, as one may.
    void finish(bool successfully);
    // Pauses itself for want of output and says so, as a real player does.
    void loseOutput();

    int prepares = 0, plays = 0, stops = 0;
    std::int64_t length = -1;
    std::int64_t position = 0;
    mutable int positionReads = 0;
    bool seekable = true;
    std::vector<std::int64_t> seeks;

private:
    TrackSource source_;
    FakePlayerFactory& factory_;
    AudioPlayerDelegate* delegate_ = nullptr;
    bool playing_ = false;
};

class FakePlayerFactory : public AudioPlayerFactory {
public:
    std::unique_ptr<AudioPlayer> create(const TrackSource& source, Failure* failure) override;
    void setNext(const TrackSource& next) override
    {
        nextPaths << next.path;
        nextSources << next;
    }
    void setVolume(double volume) override { volumes.push_back(volume); }
    // Wants paths until it is told of one that wantsNoMoreAfter names.
    void prepareFor(const QString& path) override
    {
        prepared << path;
        wanting = wanting && path != wantsNoMoreAfter;
    }
    bool wantsPaths() const override { return wanting; }

    QSet<QString> missing;           // paths that fail to open
    std::int64_t defaultLength = -1; // of the players made
    bool noSoundOutput = false;      // every creation fails for want of a sound server
    QStringList created;             // paths asked for, in order, failed ones too
    QStringList nextPaths;
    QList<TrackSource> nextSources;
    std::vector<double> volumes;
    QStringList prepared;
    QString wantsNoMoreAfter;
    bool wanting = true;
    QSet<FakePlayer*> alive;
    FakePlayer* last = nullptr; // the player made last, while it lives
};

class FakeOverlay : public FeedbackOverlay {
public:
    void showImage(const QString& name) override
    {
        shown << name;
        visible = true;
    }
    void hideImage() override
    {
        visible = false;
        ++hides;
    }

    QStringList shown;
    bool visible = false;
    int hides = 0;
};

// Grants at once; counts calls that break the alternation the contract asks for.
class FakeInhibitor : public SleepInhibitor {
public:
    void inhibit(const QString& reason) override;
    void uninhibit() override;

    bool held = false;
    int inhibits = 0, uninhibits = 0, outOfTurn = 0;
    QString reason;
};
