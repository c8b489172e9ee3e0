#include "window/TuneView.h"

#include "core/AlbumList.h"
#include "editing/DropIntake.h"
#include "editing/DropPaths.h"
#include "playback/LyricsFollower.h"
#include "playback/TrackLyrics.h"
#include "playback/Transport.h"
#include "window/CoverImageView.h"
#include "window/FeedView.h"
#include "window/LyricsView.h"

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <algorithm>
#include <utility>

namespace {
// The drop hint: light text on a dark rounded band, legible on a cover too (an image dropped on
// an empty album). Painted here rather than by a style sheet, which would bring the whole
// style sheet machinery into every launch.
class HintLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(23, 25, 29, 170));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        QLabel::paintEvent(event);
    }
};

using Command = void (TuneView::*)(const void*);

// A command of the view with its key, for the whole window (or every window of the player);
// the action is the sender.
QAction* windowAction(TuneView* view, const QKeySequence& key, Command command,
                      Qt::ShortcutContext context = Qt::WindowShortcut)
{
    auto* action = new QAction(view);
    action->setShortcut(key);
    action->setShortcutContext(context);
    QObject::connect(action, &QAction::triggered, view,
                     [view, action, command] { (view->*command)(action); });
    view->addAction(action);
    return action;
}
} // namespace

TuneView::TuneView(AlbumList& bank, EventBus& bus, QWidget* parent)
    : QWidget(parent), bank_(bank), bus_(bus), pics_(new CoverImageView(this)),
      feed_(new FeedView(this)), lyricsView_(new LyricsView(this))
{
    lyricsView_->hide();
    // Over the cover, under the feedback image, which raises itself when it shows.
    lyricsView_->stackUnder(feed_);
    playPause_ = windowAction(this, QKeySequence(Qt::Key_Space), &TuneView::whip);
    playPause_->setText(QCoreApplication::translate("Platterly", "Play/Pause"));
    previous_ = windowAction(this, QKeySequence(Qt::CTRL | Qt::Key_Left), &TuneView::past);
    previous_->setText(QCoreApplication::translate("Platterly", "Previous Track"));
    next_ = windowAction(this, QKeySequence(Qt::CTRL | Qt::Key_Right), &TuneView::skip);
    next_->setText(QCoreApplication::translate("Platterly", "Next Track"));
    repeatAlbum_ = new QAction(QCoreApplication::translate("Platterly", "Repeat Album"), this);
    repeatAlbum_->setCheckable(true);
    // Only the user's own toggles reach the transport; its changes come back as the check.
    connect(repeatAlbum_, &QAction::triggered, this, [this](bool on) {
        if (transport_)
            transport_->setRepeat(on ? Transport::Repeat::Album : Transport::Repeat::Off);
    });
    showLyrics_ = new QAction(QCoreApplication::translate("Platterly", "Show Lyrics"), this);
    showLyrics_->setCheckable(true);
    showLyrics_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    showLyrics_->setShortcutContext(Qt::WindowShortcut);
    addAction(showLyrics_);
    connect(showLyrics_, &QAction::toggled, this, &TuneView::followLyrics);
    // Plain arrows move within the track; with Ctrl they change tracks.
    QAction* back = windowAction(this, QKeySequence(Qt::Key_Left), &TuneView::seekBack);
    QAction* ahead = windowAction(this, QKeySequence(Qt::Key_Right), &TuneView::seekAhead);

    // The keyboard's media keys give the same commands, in any window of the player. Play
    // toggles, as the desktops make it do; Pause only pauses.
    for (Qt::Key key : {Qt::Key_MediaPlay, Qt::Key_MediaTogglePlayPause})
        windowAction(this, key, &TuneView::whip, Qt::ApplicationShortcut);
    windowAction(this, Qt::Key_MediaPause, &TuneView::pause, Qt::ApplicationShortcut);
    windowAction(this, Qt::Key_MediaStop, &TuneView::stop, Qt::ApplicationShortcut);
    windowAction(this, Qt::Key_MediaNext, &TuneView::skip, Qt::ApplicationShortcut);
    windowAction(this, Qt::Key_MediaPrevious, &TuneView::past, Qt::ApplicationShortcut);

    hint_ = new HintLabel(
        QCoreApplication::translate("Platterly", "Drop music files or folders here"), this);
    hint_->setObjectName(QStringLiteral("dropHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    QPalette text = hint_->palette();
    text.setColor(QPalette::WindowText, QColor(0xe8, 0xec, 0xf2));
    hint_->setPalette(text);
    // Clicks and drops go to the cover beneath.
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->stackUnder(feed_);
    // Placed before it first shows: a label shown unplaced first lays its text out to size
    // itself.
    placeHint();

    needTracks_ = {playPause_, previous_, next_, back, ahead};
    connect(&bank_, &AlbumList::changed, this, &TuneView::followAlbum);
    followAlbum();
}

void TuneView::enableWithTracks(QAction* action)
{
    needTracks_ << action;
    followAlbum();
}

void TuneView::followAlbum()
{
    const bool tracks = bank_.count() > 0;
    for (QAction* action : std::as_const(needTracks_))
        action->setEnabled(tracks);
    hint_->setVisible(!tracks);
}

TuneView::~TuneView() = default;

void TuneView::setTransport(Transport& transport)
{
    transport_ = &transport;
    connect(transport_, &Transport::stateChanged, this, &TuneView::playStateChanged);
    connect(bank_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TuneView::playStateChanged);
    connect(&bank_, &QAbstractItemModel::modelReset, this, &TuneView::playStateChanged);
    auto followRepeat = [this] {
        repeatAlbum_->setChecked(transport_->repeat() == Transport::Repeat::Album);
    };
    connect(transport_, &Transport::repeatChanged, this, followRepeat);
    followRepeat();
}

QString TuneView::playState() const
{
    const Index selected = bank_.selectionIndex();
    if (selected == NoIndex)
        return QCoreApplication::translate("Platterly", "No tracks");
    const TrackRecords& tracks = bank_.arrangedObjects();
    const Transport::State state = transport_ ? transport_->state() : Transport::State::Stopped;
    // The track the player holds, which a paused player keeps while another row is selected.
    qsizetype shown = qsizetype(selected);
    if (state != Transport::State::Stopped && transport_->sharedPlayer()) {
        const TrackSource& playing = transport_->sharedPlayer()->source();
        if (TrackSource::of(tracks.at(shown)) != playing) {
            for (qsizetype i = 0; i < tracks.size(); ++i)
                if (TrackSource::of(tracks.at(i)) == playing) {
                    shown = i;
                    break;
                }
        }
    }
    const QString title = tracks.at(shown).value(TrackKey::Title);
    const QString artist = tracks.at(shown).value(TrackKey::Artist);
    switch (state) {
    case Transport::State::Playing:
        return QCoreApplication::translate("Platterly", "Playing: %1 — %2").arg(title, artist);
    case Transport::State::Paused:
        return QCoreApplication::translate("Platterly", "Paused: %1 — %2").arg(title, artist);
    case Transport::State::Stopped:
        break;
    }
    return QCoreApplication::translate("Platterly", "Stopped: %1 — %2").arg(title, artist);
}

void TuneView::playStateChanged()
{
    // Composed only when a screen reader asks for it; none listens unless it is active.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void TuneView::awakeFromNib()
{
    setAcceptDrops(true);
    bus_.addObserver(Events::Read, [this](const Event&) { dead(); });
    bus_.addObserver(Events::Whip, [this](const Event& event) { whip(&event); });
}

void TuneView::whip(const void* sender)
{
    if (transport_)
        transport_->whip(sender);
}

void TuneView::skip(const void* sender)
{
    if (transport_)
        transport_->skip(sender);
}

void TuneView::past(const void* sender)
{
    if (transport_)
        transport_->past(sender);
}

void TuneView::seekBack(const void*)
{
    seekBy(-SeekStep);
}

void TuneView::seekAhead(const void*)
{
    seekBy(SeekStep);
}

// No feedback image: the sound itself shows the move.
void TuneView::seekBy(std::int64_t offset)
{
    if (!transport_ || transport_->state() == Transport::State::Stopped)
        return;
    const std::int64_t position = transport_->position();
    if (position >= 0)
        transport_->seek(position + offset);
}

void TuneView::pause(const void* sender)
{
    if (transport_ && transport_->state() == Transport::State::Playing)
        transport_->whip(sender);
}

void TuneView::stop(const void*)
{
    dead();
}

void TuneView::dead()
{
    if (transport_)
        transport_->dead();
    else
        bank_.setSelectionIndex(0);
}

void TuneView::setLyrics(TrackLyrics& lyrics, LyricsFollower& follower)
{
    lyrics_ = &lyrics;
    follower_ = &follower;
    connect(lyrics_, &TrackLyrics::changed, this, &TuneView::followLyrics);
    connect(follower_, &LyricsFollower::lineChanged, lyricsView_, &LyricsView::setLine);
    followLyrics();
}

void TuneView::followLyrics()
{
    const bool shown = lyrics_ && showLyrics_->isChecked() && !lyrics_->lyrics().isEmpty();
    // Hidden first, so that a screen reader is not told of lyrics that go.
    if (!shown)
        lyricsView_->hide();
    lyricsView_->setLyrics(lyrics_ && shown ? lyrics_->lyrics() : Lyrics{});
    if (follower_)
        follower_->setActive(shown);
    if (shown) {
        lyricsView_->setLine(follower_ ? follower_->line() : -1);
        lyricsView_->show();
    }
}

void TuneView::resizeEvent(QResizeEvent*)
{
    pics_->setGeometry(rect());
    lyricsView_->setGeometry(rect());
    // The feedback image: centred over the cover, two fifths of its shorter side.
    const int side = std::min(width(), height()) * 2 / 5;
    QRect box(0, 0, side, side);
    box.moveCenter(rect().center());
    feed_->setGeometry(box);
    placeHint();
}

void TuneView::placeHint()
{
    // In the drop picture's frame, below its record: the picture fills the largest square.
    const int side = std::min(width(), height());
    const QPoint corner((width() - side) / 2, (height() - side) / 2);
    auto at = [side](int unit) { return unit * side / 512; };
    QFont font = hint_->font();
    font.setPixelSize(std::max(9, at(18)));
    hint_->setFont(font);
    hint_->setGeometry(QRect(corner + QPoint(at(56), at(424)), QSize(at(400), at(44))));
}

void TuneView::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore(); // the window may use the same clicks
    if (event->button() != Qt::LeftButton)
        return;
    // Counted here rather than taken from Qt's double-click event, so that every further
    // click of a quick run counts again.
    const QStyleHints* hints = QGuiApplication::styleHints();
    const quint64 interval = quint64(hints->mouseDoubleClickInterval());
    const qreal distance = (event->position() - lastClickPosition_).manhattanLength();
    const bool sameRun = clickCount_ > 0 && event->timestamp() - lastClickTime_ <= interval &&
                         distance <= hints->mouseDoubleClickDistance();
    clickCount_ = sameRun ? clickCount_ + 1 : 1;
    lastClickTime_ = event->timestamp();
    lastClickPosition_ = event->position();
    if (transport_)
        transport_->mouseUp(clickCount_);
}

void TuneView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry local file names are offered to the intake.
    dragPaths_ = localFilePaths(*event->mimeData());
    dragAccepted_ = drops_ && !dragPaths_.isEmpty() &&
                    drops_->draggingEntered(dragPaths_) == DropIntake::DragOperationCopy;
    dragMoveEvent(event);
}

void TuneView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (std::exchange(dragAccepted_, false))
        drops_->draggingExited();
    dragPaths_.clear();
    event->accept();
}

void TuneView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!dragAccepted_)
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TuneView::dropEvent(QDropEvent* event)
{
    // The paths the drag carried as it entered: asking again would wait for the drag source
    // once more (a round trip over the display server) before the drop's work could start.
    const QStringList paths = std::exchange(dragPaths_, {});
    const bool accepted = std::exchange(dragAccepted_, false);
    if (!accepted || !drops_->prepareForDragOperation() || !drops_->performDragOperation(paths))
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
