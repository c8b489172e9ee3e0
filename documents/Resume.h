#pragma once

#include "core/OncePerTurn.h"
#include "documents/ResumeState.h"

#include <QObject>
#include <QTimer>

class AlbumList;
class CoverView;
class DocumentControl;
class StateStore;
class Transport;

// Coming back to the same place: the album (its document, or an untitled album's tracks), the
// track and the place in it are recorded on quit, every few seconds while a track plays and
// before a document gives way to another; a launch without documents reopens that album, paused
// at that place, and a document opened later resumes at its own last place. Only what was
// saved is claimed as saved: an untitled album comes back untitled and unedited, a document as
// it is on the disk. A recorded document that is gone or unreadable is forgotten silently.
//
// Interface thread only. Nothing is owned.
class Resume : public QObject {
    Q_OBJECT
public:
    static constexpr int RecordMilliseconds = 5000;

    // Reads what the store holds; a state that is corrupt or of another version is ignored, and
    // replaced by the next record.
    Resume(AlbumList& bank, Transport& transport, DocumentControl& documents, CoverView& pics,
           StateStore& store, QObject* parent = nullptr);

    // At a launch without documents: reopens the recorded album with its track selected;
    // false when there is none to reopen. The place follows once the player can play.
    bool reopen();
    // The audio engine is in: a pending place becomes a paused player there.
    void playerReady();
    // Records the album and its place; writes only what changed.
    void record();

    // Hooks of the document side: before an album gives way, and once a document is open.
    void albumWillGo();
    void documentOpened(const QString& path);

private:
    std::optional<ResumeState::Album> currentAlbum() const;
    // Selects the place's track now; the place in it once the player is ready.
    void goTo(const ResumePlace& place);
    void cue();
    void write();

    AlbumList& bank_;
    Transport& transport_;
    DocumentControl& documents_;
    CoverView& pics_;
    StateStore& store_;
    ResumeState state_;
    QByteArray written_;        // what the store holds, as far as this session knows
    bool tracksChanged_ = true; // the album's tracks since they were last saved
    QTimer ticker_;             // records while a track plays
    bool ready_ = false;        // the player can play
    std::optional<ResumePlace> pending_;
    // Once the command is over: opening a document stops the player before the document side
    // knows the new album's path.
    OncePerTurn recordTurn_{[this] { record(); }};
};
