/*
 * Derives the window title from the album's selected record and the play mark from the player the
 * transport holds. Album and selection signals only request the title turn, so updateTitle runs
 * later and emits only when the text differs. Transport changes go straight to followTransport,
 * which reads the state and the player and writes the mark into the album.
 */
#include "playback/NowPlaying.h"

#include "core/AlbumList.h"
#include "core/InterfaceThread.h"
#include "core/NativePath.h"
#include "playback/Transport.h"

#include <QFileInfo>

NowPlaying::NowPlaying(AlbumList& bank, const Transport& transport, QObject* parent)
    : QObject(parent), bank_(bank), transport_(transport)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    connect(&bank_, &AlbumList::changed, this, &NowPlaying::followSelection);
    // Only a change whose rows take in the selection and whose columns reach the title and artist
    // can alter the text. NoIndex is ruled out before the casts to int.
    connect(&bank_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                const Index selected = bank_.selectionIndex();
                if (selected != NoIndex && topLeft.row() <= int(selected) &&
                    int(selected) <= bottomRight.row() &&
                    topLeft.column() <= AlbumList::ArtistColumn &&
                    bottomRight.column() >= AlbumList::TitleColumn)
                    followSelection();
            });
    connect(bank_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NowPlaying::followSelection);
    connect(&transport_, &Transport::stateChanged, this, &NowPlaying::followTransport);
    // Computed directly rather than through the turn, so that title() is right as soon as the
    // constructor returns.
    updateTitle();
}

QString NowPlaying::titleOf(const TrackRecord& record)
{
    auto known = [](const QString& tag) { return !tag.isEmpty() && tag != UnknownTag; };
    QString title = record.value(TrackKey::Title);
    if (!known(title))
        title = QFileInfo(readablePath(record.value(TrackKey::Path))).completeBaseName();
    const QString artist = record.value(TrackKey::Artist);
    if (!known(artist))
        return title;
    // Even the file name can be empty, as for a record without a path; the artist then stands
    // without a dash.
    if (title.isEmpty())
        return artist;
    // Both values go into one arg() call, so a "%2" inside a title is not taken for the artist's
    // place.
    return QStringLiteral("%1 — %2").arg(title, artist);
}

void NowPlaying::followSelection()
{
    // Once per burst of changes, after the album has restored its selection: a removed row
    // leaves it empty for a moment, and the title would flicker.
    titleTurn_.request();
}

void NowPlaying::updateTitle()
{
    const Index selected = bank_.selectionIndex();
    const QString title =
        selected == NoIndex ? QString() : titleOf(bank_.arrangedObjects().at(qsizetype(selected)));
    if (title == title_)
        return;
    title_ = title;
    Q_EMIT titleChanged(title_);
}

void NowPlaying::followTransport()
{
    using Mark = AlbumList::PlayMark;
    const Transport::State state = transport_.state();
    const AudioPlayer* player = transport_.sharedPlayer();
    if (state == Transport::State::Stopped || !player) {
        bank_.setPlayMark(NoIndex, Mark::None);
        return;
    }
    // The marked row keeps the mark while it holds the player's track (a pause, a resume, a
    // row moved); otherwise the player has just started on the selection.
    auto holds = [&](Index row) {
        return row < bank_.count() &&
               TrackSource::of(bank_.arrangedObjects().at(qsizetype(row))) == player->source();
    };
    // With row 3 marked and playing, selecting row 5 leaves the mark on row 3, because that row
    // still holds the player's source. Only when it no longer does is the selection tried.
    Index row = bank_.playMarkRow();
    if (!holds(row))
        row = bank_.selectionIndex();
    if (!holds(row))
        row = NoIndex;
    bank_.setPlayMark(row, state == Transport::State::Playing ? Mark::Playing : Mark::Paused);
}
