#pragma once

#include "core/InterfaceThread.h"
#include "core/OncePerTurn.h"
#include "core/TrackRecord.h"

#include <QObject>
#include <QString>

class AlbumList;
class Transport;

// What the desktop is shown of the current track: the text of the window title, "Title —
// Artist" of the album's selection (the track that plays or would play), and the play mark on
// the row the player holds. Follows the album and the transport at O(1) per changed row.
//
// Interface thread only.
class NowPlaying : public QObject {
    Q_OBJECT
public:
    NowPlaying(AlbumList& bank, const Transport& transport, QObject* parent = nullptr);

    // Empty while the album is. Follows a change once the event loop has come round.
    const QString& title() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return title_;
    }

    // "Title — Artist"; a track without a title is named by its file, one without an artist
    // by its title alone.
    static QString titleOf(const TrackRecord& record);

Q_SIGNALS:
    void titleChanged(const QString& title);

private:
    void followSelection();
    void updateTitle();
    void followTransport();

    AlbumList& bank_;
    const Transport& transport_;
    QString title_;
    OncePerTurn titleTurn_{[this] { updateTitle(); }};
};
