#include "documents/Resume.h"

#include "core/AlbumList.h"
#include "core/DesktopServices.h"
#include "core/InterfaceThread.h"
#include "core/NativePath.h"
#include "documents/AlbumDocument.h"
#include "documents/DocumentControl.h"
#include "documents/StateStore.h"
#include "playback/Transport.h"

#include <algorithm>
#include <unistd.h>

namespace {
const QString StateName = QStringLiteral("resume");
const QString TracksName = QStringLiteral("untitled");
} // namespace

Resume::Resume(AlbumList& bank, Transport& transport, DocumentControl& documents, CoverView& pics,
               StateStore& store, QObject* parent)
    : QObject(parent), bank_(bank), transport_(transport), documents_(documents), pics_(pics),
      store_(store)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (const std::optional<QByteArray> bytes = store_.load(StateName)) {
        if (std::optional<ResumeState> state = decodeResumeState(*bytes)) {
            state_ = std::move(*state);
            written_ = *bytes;
        }
    }
    if (state_.album && state_.album->document.isEmpty()) {
        const std::optional<QByteArray> bytes = store_.load(TracksName);
        const std::optional<TrackRecords> tracks =
            bytes ? decodeResumeTracks(*bytes) : std::nullopt;
        if (tracks)
            state_.album->tracks = *tracks;
        else
            state_.album.reset();
    }

    ticker_.setInterval(RecordMilliseconds);
    connect(&ticker_, &QTimer::timeout, this, &Resume::record);
    connect(&transport_, &Transport::stateChanged, this, [this] {
        if (transport_.state() == Transport::State::Playing) {
            if (!ticker_.isActive())
                ticker_.start();
            return;
        }
        ticker_.stop();
        recordTurn_.request();
    });
    connect(&bank_, &AlbumList::changed, this, [this] { tracksChanged_ = true; });
}

std::optional<ResumeState::Album> Resume::currentAlbum() const
{
    if (bank_.count() == 0)
        return std::nullopt;
    ResumeState::Album album;
    const std::optional<QString>& document = documents_.currentAlbumPath();
    if (document && !document->isEmpty())
        album.document = *document;
    else
        album.tracks = bank_.arrangedObjects();
    // The track the player holds, at the place heard; stopped, the selection from its start.
    Index row = bank_.playMarkRow();
    std::int64_t position = 0;
    if (row != NoIndex && transport_.state() != Transport::State::Stopped) {
        position = std::max<std::int64_t>(transport_.position(), 0);
    } else {
        row = bank_.selectionIndex();
        // A place waiting for the player is where the listener is.
        if (pending_ && Index(pending_->track) == row)
            position = pending_->position;
    }
    const qsizetype at = qsizetype(std::min(row, bank_.count() - 1));
    album.place = ResumePlace::of(at, bank_.arrangedObjects().at(at), position);
    return album;
}

void Resume::record()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    state_.album = currentAlbum();
    if (state_.album && !state_.album->document.isEmpty())
        state_.remember(state_.album->document, state_.album->place);
    write();
}

void Resume::write()
{
    if (state_.album && state_.album->document.isEmpty() && tracksChanged_ &&
        store_.save(TracksName, encodeResumeTracks(state_.album->tracks)))
        tracksChanged_ = false;
    const QByteArray bytes = encodeResumeState(state_);
    if (bytes != written_ && store_.save(StateName, bytes))
        written_ = bytes;
}

bool Resume::reopen()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!state_.album)
        return false;
    const ResumeState::Album album = *state_.album;
    if (!album.document.isEmpty()) {
        // Gone or unreadable: forgotten without a word, and the player starts empty.
        if (readAlbumDocument(album.document).failure) {
            state_.forget(album.document);
            write();
            return false;
        }
        documents_.show(album.document); // documentOpened() goes to its place
        return true;
    }
    // Untitled and unedited: nothing of it is claimed as saved. Files that have gone show when
    // it plays, as for any album.
    bank_.addObjects(album.tracks);
    bank_.setSelectionIndex(0);
    pics_.setImageNamed(AppImage::Document);
    tracksChanged_ = false;
    goTo(album.place);
    return true;
}

void Resume::albumWillGo()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // An empty album has no place to keep; the last one recorded stays.
    if (bank_.count() > 0)
        record();
}

void Resume::documentOpened(const QString& path)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (const std::optional<ResumePlace> place = state_.placeIn(path))
        goTo(*place);
}

void Resume::goTo(const ResumePlace& place)
{
    pending_.reset();
    const std::optional<qsizetype> row = resumeRow(bank_.arrangedObjects(), place);
    if (!row)
        return;
    bank_.setSelectionIndex(Index(*row));
    // From its start, Space plays it anyway; a file that has gone says so when it is played.
    if (place.position <= 0 || ::access(nativePath(place.trackPath).constData(), F_OK) != 0)
        return;
    pending_ = place;
    pending_->track = *row;
    if (ready_)
        cue();
}

void Resume::playerReady()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    ready_ = true;
    cue();
}

void Resume::cue()
{
    const std::optional<ResumePlace> place = std::exchange(pending_, std::nullopt);
    if (!place || transport_.state() != Transport::State::Stopped)
        return;
    // The user may have chosen another track meanwhile.
    const Index selected = bank_.selectionIndex();
    if (selected != Index(place->track) || selected >= bank_.count() ||
        !place->names(bank_.arrangedObjects().at(qsizetype(selected))))
        return;
    transport_.cueAt(place->position);
}
