#include "window/CoverWindow.h"

#include "window/CoverDrag.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace {
const int MinimumCover = 128;
} // namespace

CoverWindow::CoverWindow(std::function<void()> closeRequest, QWidget* parent)
    : QWidget(parent), closeRequest_(std::move(closeRequest)), squaring_(new QTimer(this))
{
    setTrackTitle({});
    // Found by the role among the player's windows, whatever its title says.
    setWindowRole(QStringLiteral("main"));
    resize(360, 360);
    systemMove_ = QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    // Squared once the user lets go: answering every step of a resize fights the window
    // manager while it is still resizing.
    squaring_->setSingleShot(true);
    squaring_->setInterval(120);
    connect(squaring_, &QTimer::timeout, this, &CoverWindow::squareUp);
}

void CoverWindow::keepSquare(QWidget* content, int side)
{
    content_ = content;
    resize(side, side);
    if (layout())
        layout()->activate();
    const int chrome = height() - content->height();
    resize(side, side + chrome);
    squared_ = size();
}

void CoverWindow::resizeEvent(QResizeEvent*)
{
    if (content_ && size() != squared_)
        squaring_->start();
}

void CoverWindow::squareUp()
{
    if (!content_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const int chrome = height() - content_->height();
    const QSize available = screen() ? screen()->availableGeometry().size() : size();
    const QSize target = squareCoverWindowSize(squared_, size(), chrome, available,
                                               std::max(MinimumCover, content_->minimumWidth()));
    squared_ = target;
    if (target != size())
        resize(target);
}

void CoverWindow::setDocumentEdited(bool edited)
{
    // Every appended track of a drop says "edited" again; Qt would send the title to the
    // display server each time.
    if (edited != isWindowModified())
        setWindowModified(edited);
}

void CoverWindow::setTrackTitle(const QString& title)
{
    QString text = title.isEmpty() ? QCoreApplication::applicationName() : title;
    // "[*]" in a tag would be taken for the marker's place; doubled it shows as written.
    text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(text + QStringLiteral("[*]"));
}

bool CoverWindow::isDocumentEdited() const
{
    return isWindowModified();
}

void CoverWindow::closeEvent(QCloseEvent* event)
{
    if (!closeRequest_ || QCoreApplication::closingDown()) {
        event->accept();
        return;
    }
    event->ignore();
    closeRequest_();
}

void CoverWindow::keyPressEvent(QKeyEvent* event)
{
    // A key that one of the window's commands has for shortcut arrives here only when the
    // shortcut did not fire: on Wayland, a key typed as the window appears is matched while
    // Qt does not yet take the window for active (that waits for the compositor's next
    // configure), and delivered after.
    const QKeySequence typed(event->keyCombination());
    for (QAction* action : actions()) {
        if (action->isEnabled() && action->shortcuts().contains(typed)) {
            action->trigger();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

QPointF CoverWindow::windowPosition(const QMouseEvent* event) const
{
    // From the global position and where the window is now: window systems that move windows
    // asynchronously may report local positions against an older place.
    return mapFromGlobal(event->globalPosition());
}

void CoverWindow::mouseDown(QPointF location)
{
    dragAnchor_ = location;
}

void CoverWindow::mouseDragged(QPointF location)
{
    if (systemMove_) {
        if (windowHandle())
            windowHandle()->startSystemMove();
        return;
    }
    // The screen of the window with keyboard focus, as the user sees it.
    const QWindow* focus = QGuiApplication::focusWindow();
    const QScreen* screen = focus ? focus->screen() : this->screen();
    if (!screen)
        return;
    move(draggedWindowOrigin(screen->availableGeometry(), frameGeometry(), location, dragAnchor_));
}

void CoverWindow::moveByDragging(QWidget* view)
{
    view->installEventFilter(this);
}

void CoverWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown(windowPosition(event));
}

void CoverWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(windowPosition(event));
}

bool CoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* view = qobject_cast<QWidget*>(watched);
    if (!view || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF location = windowPosition(mouse);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
        mouseDown(location);
    else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton))
        mouseDragged(location);
    return false;
}
