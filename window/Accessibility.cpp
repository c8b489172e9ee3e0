/*
 * Supplies Qt's accessibility layer with descriptions of the player's own widgets.
 * installAccessibility() registers describe() as a factory, which chooses an interface by the type
 * of the object it is given. Names and child lists are worked out at each request, so no copy of
 * them has to be kept up to date.
 */
#include "window/Accessibility.h"

#include "documents/AlbumPopover.h"
#include "window/CoverImageView.h"
#include "window/CoverWindow.h"
#include "window/LyricsView.h"
#include "window/TuneView.h"

#include <QAccessibleWidget>
#include <QCoreApplication>

namespace {
// The main window, with the popups it owns (the album popover) among its children while they
// show: Qt lists popups nowhere, so a screen reader could not find the track table.
class MainWindowAccessible : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window)
    {
    }

    // Popups are numbered after the children Qt reports. childCount(), child() and indexOfChild()
    // must keep to this same order.
    int childCount() const override
    {
        return QAccessibleWidget::childCount() + int(popups().size());
    }

    QAccessibleInterface* child(int index) const override
    {
        // With 3 children of its own and 1 popup showing, index 3 gives the popup and index 4
        // gives null. A popup may close between two requests, so the range is checked against a
        // fresh list.
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QWidgetList shown = popups();
        index -= own;
        return index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index))
                                    : nullptr;
    }

    // The inverse of child(): the first popup after 3 own children has index 3. An object that is
    // no widget casts to null, which the list never contains, and so gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child)
            return own;
        const qsizetype popup = popups().indexOf(qobject_cast<QWidget*>(child->object()));
        return popup < 0 ? -1 : QAccessibleWidget::childCount() + int(popup);
    }

private:
    // Looks only at direct children of the window, and only at those showing now, so the numbering
    // can change between calls.
    QWidgetList popups() const
    {
        QWidgetList shown;
        for (QObject* child : widget()->children()) {
            auto* popup = qobject_cast<QWidget*>(child);
            if (popup && popup->windowType() == Qt::Popup && popup->isVisible())
                shown << popup;
        }
        return shown;
    }
};

// The main view, named by what plays: composed when a screen reader asks.
class PlayStateAccessible : public QAccessibleWidget {
public:
    explicit PlayStateAccessible(TuneView* view) : QAccessibleWidget(view, QAccessible::Pane) {}

    QString text(QAccessible::Text t) const override
    {
        // The constructor accepts nothing but a TuneView, which is what makes the static_cast
        // valid.
        if (t == QAccessible::Name)
            return static_cast<const TuneView*>(widget())->playState();
        return QAccessibleWidget::text(t);
    }
};

// The lyrics: a status line whose text is the line sung now, told when it changes.
class LyricsAccessible : public QAccessibleWidget {
public:
    explicit LyricsAccessible(LyricsView* view) : QAccessibleWidget(view, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const LyricsView*>(widget())->accessibleText();
        if (t == QAccessible::Description)
            return QCoreApplication::translate("Platterly", "Lyrics");
        return QAccessibleWidget::text(t);
    }
};

// The class name Qt passes is not needed, as qobject_cast tests the object itself and also accepts
// derived classes; the first match decides. Qt takes ownership of the returned interface. Null
// leaves the object to Qt's other factories.
QAccessibleInterface* describe(const QString&, QObject* object)
{
    if (auto* lyrics = qobject_cast<LyricsView*>(object))
        return new LyricsAccessible(lyrics);
    if (auto* window = qobject_cast<CoverWindow*>(object))
        return new MainWindowAccessible(window);
    if (auto* view = qobject_cast<TuneView*>(object))
        return new PlayStateAccessible(view);
    if (auto* cover = qobject_cast<CoverImageView*>(object))
        return new QAccessibleWidget(cover, QAccessible::Graphic,
                                     QCoreApplication::translate("Platterly", "Album Cover"));
    if (auto* pops = qobject_cast<AlbumPopover*>(object))
        return new QAccessibleWidget(pops, QAccessible::Dialog);
    return nullptr;
}
} // namespace

void installAccessibility()
{
    // The initialiser of a local static runs once, so repeated calls register the factory a single
    // time. The comma expression gives the variable a value, as installFactory returns none.
    static const bool installed = (QAccessible::installFactory(describe), true);
    Q_UNUSED(installed);
}
