#include "window/TuneView.h"

#include "core/AlbumList.h"
#include "editing/DropIntake.h"
#include "editing/DropPaths.h"
#include "playback/Transport.h"
#include "window/CoverImageView.h"
#include "window/FeedView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <algorithm>

namespace {
using Command = void (TuneView::*)(const void*);

// A command of the view with its key, for the whole window; the action is the sender.
QAction* windowAction(TuneView* view, const QKeySequence& key, Command command)
{
    auto* action = new QAction(view);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, view,
                     [view, action, command] { (view->*command)(action); });
    view->addAction(action);
    return action;
}
} // namespace

TuneView::TuneView(AlbumList& bank, EventBus& bus, QWidget* parent)
    : QWidget(parent), bank_(bank), bus_(bus), pics_(new CoverImageView(this)),
      feed_(new FeedView(this))
{
    playPause_ = windowAction(this, QKeySequence(Qt::Key_Space), &TuneView::whip);
    playPause_->setText(QCoreApplication::translate("Platterly", "Play/Pause"));
    previous_ = windowAction(this, QKeySequence(Qt::CTRL | Qt::Key_Left), &TuneView::past);
    previous_->setText(QCoreApplication::translate("Platterly", "Previous Track"));
    next_ = windowAction(this, QKeySequence(Qt::CTRL | Qt::Key_Right), &TuneView::skip);
    next_->setText(QCoreApplication::translate("Platterly", "Next Track"));
}

TuneView::~TuneView() = default;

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

void TuneView::dead()
{
    if (transport_)
        transport_->dead();
    else
        bank_.setSelectionIndex(0);
}

void TuneView::resizeEvent(QResizeEvent*)
{
    pics_->setGeometry(rect());
    // The feedback image: centred over the cover, two fifths of its shorter side.
    const int side = std::min(width(), height()) * 2 / 5;
    QRect box(0, 0, side, side);
    box.moveCenter(rect().center());
    feed_->setGeometry(box);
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
    dragAccepted_ = drops_ && !localFilePaths(*event->mimeData()).isEmpty() &&
                    drops_->draggingEntered() == DropIntake::DragOperationCopy;
    dragMoveEvent(event);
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
    dragAccepted_ = false;
    if (!drops_ || !drops_->prepareForDragOperation() ||
        !drops_->performDragOperation(localFilePaths(*event->mimeData())))
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
