#include "support/PlaybackFakes.h"

FakePlayer::FakePlayer(const TrackSource& source, FakePlayerFactory& factory)
    : source_(source), factory_(factory)
{
    factory_.alive.insert(this);
    factory_.last = this;
}

FakePlayer::~FakePlayer()
{
    factory_.alive.remove(this);
    // Destroying an older player must not clear the pointer to a newer one.
    if (factory_.last == this)
        factory_.last = nullptr;
}

void FakePlayer::finish(bool successfully)
{
    // Cleared before the report, so a delegate that asks isPlaying() gets false.
    playing_ = false;
    if (delegate_)
        delegate_->audioPlayerDidFinishPlaying(*this, successfully);
    ++stops; // still ours after the report: the transport must not have deleted us
}

void FakePlayer::loseOutput()
{
    playing_ = false;
    if (delegate_)
        delegate_->audioPlayerLostOutput(*this);
}

std::unique_ptr<AudioPlayer> FakePlayerFactory::create(const TrackSource& source, Failure* failure)
{
    const QString& path = source.path;
    created << path;
    Failure why = Failure::None;
    // A lack of sound output wins over a missing path when both are set.
    if (noSoundOutput)
        why = Failure::NoSoundOutput;
    else if (missing.contains(path))
        why = Failure::CannotOpen;
    if (failure)
        *failure = why;
    if (why != Failure::None)
        return nullptr;
    auto player = std::make_unique<FakePlayer>(source, *this);
    player->length = defaultLength;
    return player;
}

void FakeInhibitor::inhibit(const QString& why)
{
    // A repeated call is counted but still carried out, so the test can check outOfTurn
    // afterwards.
    if (held)
        ++outOfTurn;
    held = true;
    ++inhibits;
    reason = why;
}

void FakeInhibitor::uninhibit()
{
    if (!held)
        ++outOfTurn;
    held = false;
    ++uninhibits;
}
