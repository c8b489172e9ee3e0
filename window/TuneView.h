#pragma once

#include "core/DesktopServices.h"
#include "core/EventBus.h"

#include <QList>
#include <QWidget>
#include <cstdint>
#include <memory>

class AlbumList;
class CoverImageView;
class DropIntake;
class FeedView;
class LyricsFollower;
class LyricsView;
class TrackLyrics;
class QAction;
class QLabel;
class Transport;

// The main view: shows the cover and is the target of the user's playback commands and drops.
class TuneView : public QWidget {
    Q_OBJECT
public:
    TuneView(AlbumList& bank, EventBus& bus, QWidget* parent = nullptr);
    ~TuneView() override;

    // The transport the playback commands go to (not owned); until then they do nothing.
    void setTransport(Transport& transport);

    // What plays, for screen readers: "Playing: Title — Artist", paused or stopped on the
    // selected track, or the empty album. Screen readers are told when it changes.
    QString playState() const;

    // Drops of local files go to the intake (not owned); without one, drops are refused.
    void setDropIntake(DropIntake& intake) { drops_ = &intake; }

    // Observes "read" and "whip", and takes drops of local files.
    void awakeFromNib();

    // The action is enabled only while the album holds tracks, as the view's own playback
    // commands are. While it is empty, a line under the drop picture says what to do.
    void enableWithTracks(QAction* action);

    CoverImageView& pics() { return *pics_; }
    FeedView& feed() { return *feed_; }

    // Window actions with their keys (Space, Ctrl+Left, Ctrl+Right); each passes itself as
    // sender. A menu may show them too.
    QAction* playPauseAction() const { return playPause_; }
    QAction* previousAction() const { return previous_; }
    QAction* nextAction() const { return next_; }
    // Controls ▸ Show Lyrics (Ctrl+L), checkable: the lyrics of the track that plays over the
    // cover.
    QAction* showLyricsAction() const { return showLyrics_; }
    // The lyrics that show (not owned), and what follows their current line.
    void setLyrics(TrackLyrics& lyrics, LyricsFollower& follower);
    LyricsView& lyricsView() { return *lyricsView_; }
    // Checked while the album repeats; follows the transport however its mode changes.
    QAction* repeatAlbumAction() const { return repeatAlbum_; }

    // Play/pause; a sender that is not null means the user asked.
    void whip(const void* sender);
    // Next and previous track.
    void skip(const void* sender);
    void past(const void* sender);
    // Left and Right: 5 s back and ahead in the track that plays or is paused.
    void seekBack(const void* sender);
    void seekAhead(const void* sender);
    static constexpr std::int64_t SeekStep = 5'000'000; // microseconds
    // Stop, first track selected.
    void dead();
    // The media keys' Pause and Stop: pause only while playing; stop.
    void pause(const void* sender);
    void stop(const void* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void playStateChanged();
    void followAlbum();
    void seekBy(std::int64_t offset);
    void placeHint();
    void followLyrics();

    AlbumList& bank_;
    EventBus& bus_;
    CoverImageView* pics_; // owned by this widget
    FeedView* feed_;       // owned by this widget
    QLabel* hint_;         // owned by this widget
    QList<QAction*> needTracks_;
    QAction* playPause_; // owned by this widget
    QAction* previous_;
    QAction* next_;
    QAction* repeatAlbum_;
    QAction* showLyrics_;
    LyricsView* lyricsView_;             // owned by this widget
    TrackLyrics* lyrics_ = nullptr;      // not owned
    LyricsFollower* follower_ = nullptr; // not owned
    Transport* transport_ = nullptr;     // not owned
    DropIntake* drops_ = nullptr;        // not owned
    bool dragAccepted_ = false;          // the drag under way carries local files
    QStringList dragPaths_;              // and these, as it entered
    // The run of clicks the last release belongs to.
    int clickCount_ = 0;
    quint64 lastClickTime_ = 0;
    QPointF lastClickPosition_;
};
