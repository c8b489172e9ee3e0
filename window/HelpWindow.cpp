/*
 * Wraps the help view in a window that can be closed from the keyboard. The constructor does not
 * fill the view; view() gives access for that.
 */
#include "window/HelpWindow.h"

#include "core/DesktopServices.h"
#include "window/HelpView.h"

#include <QAction>
#include <QVBoxLayout>

HelpWindow::HelpWindow(const Localizer& text, QWidget* parent)
    : QWidget(parent), view_(new HelpView(text, this))
{
    setWindowTitle(text.text(QT_TRANSLATE_NOOP("Platterly", "Platterly Help")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(460, 520);

    auto* close = new QAction(this);
    // The platform's own close bindings may already include Ctrl+W, so each is added only if
    // absent.
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
        if (!keys.contains(key))
            keys << key;
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    // No menu holds this action; its shortcuts work because the window does.
    addAction(close);
}

void HelpWindow::bringForward()
{
    show();
    raise();
    activateWindow();
}
