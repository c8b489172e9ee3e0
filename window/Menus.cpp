/*
 * Makes one QAction for each command of the window and puts the same actions in the menu bar and
 * in the cover's context menu, so that text, shortcut and enabled state are shared. The transport,
 * repeat and lyrics actions come ready made in Commands, and a null one is left out. Both menus
 * also share one Open Recent submenu, filled anew each time it is about to show.
 */
#include "window/Menus.h"

#include "core/DesktopServices.h"
#include "core/NativePath.h"

#include <QAction>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace {
QAction* command(QWidget& window, const QString& title, const QKeySequence& keys,
                 const std::function<void()>& run)
{
    auto* action = new QAction(title, &window);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    // The function is copied into the connection, since the reference need not outlast this call.
    // Without a function the action still takes its place in the menus, but disabled.
    if (run)
        QObject::connect(action, &QAction::triggered, &window, [run] { run(); });
    else
        action->setEnabled(false);
    // A shortcut works through the widgets its action is added to, so this one does not depend on
    // a menu being in view.
    window.addAction(action);
    return action;
}

void fillRecent(QMenu* menu, const Commands& commands, const Localizer& text)
{
    // Deletes the entries of the last opening together with their connections, so they do not pile
    // up.
    menu->clear();
    const QStringList paths = commands.recentDocuments ? commands.recentDocuments() : QStringList();
    for (const QString& path : paths) {
        // Only the last suffix is dropped from the name: Blue.v2.album is listed as Blue.v2. The
        // command gets the path as it came from the list.
        QAction* item = menu->addAction(QFileInfo(readablePath(path)).completeBaseName());
        item->setToolTip(path);
        // The command and the path are copied, because the list is gone by the time an entry is
        // clicked.
        QObject::connect(item, &QAction::triggered, menu, [open = commands.openRecent, path] {
            if (open)
                open(path);
        });
    }
    if (paths.isEmpty())
        menu->addAction(text.text(QT_TRANSLATE_NOOP("Platterly", "No Recent Albums")))
            ->setEnabled(false);
}
} // namespace

AlbumCommands installMenus(QWidget& window, QWidget& cover, const Commands& commands,
                           const Localizer& text)
{
    auto say = [&text](const char* english) { return text.text(english); };

    QAction* newAlbum = command(window, say(QT_TRANSLATE_NOOP("Platterly", "New Album")),
                                QKeySequence::New, commands.newAlbum);
    QAction* open = command(window, say(QT_TRANSLATE_NOOP("Platterly", "Open…")),
                            QKeySequence::Open, commands.open);
    QAction* addMusic = command(window, say(QT_TRANSLATE_NOOP("Platterly", "Add Music…")),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), commands.addMusic);
    QAction* save = command(window, say(QT_TRANSLATE_NOOP("Platterly", "Save")), QKeySequence::Save,
                            commands.save);
    QAction* quit = command(window, say(QT_TRANSLATE_NOOP("Platterly", "Quit")),
                            QKeySequence(Qt::CTRL | Qt::Key_Q), commands.quit);
    QAction* info = command(window, say(QT_TRANSLATE_NOOP("Platterly", "Album Info")),
                            QKeySequence(Qt::CTRL | Qt::Key_I), commands.info);
    QAction* help = command(window, say(QT_TRANSLATE_NOOP("Platterly", "Platterly Help")),
                            QKeySequence::HelpContents, commands.help);
    // Adding an action does not pass on its ownership: these stay with the main view.
    for (QAction* transport : {commands.playPause, commands.next, commands.previous})
        if (transport)
            window.addAction(transport);

    auto* recent = new QMenu(say(QT_TRANSLATE_NOOP("Platterly", "Open Recent")), &window);
    // The commands are copied into the connection, but text is held by reference and has to
    // outlive the menu.
    QObject::connect(recent, &QMenu::aboutToShow, recent,
                     [recent, commands, &text] { fillRecent(recent, commands, text); });

    auto* bar = new QMenuBar(&window);
    QMenu* file = bar->addMenu(say(QT_TRANSLATE_NOOP("Platterly", "&Album")));
    file->addAction(newAlbum);
    file->addAction(open);
    file->addMenu(recent);
    file->addAction(addMusic);
    file->addAction(save);
    file->addSeparator();
    file->addAction(info);
    file->addSeparator();
    file->addAction(quit);
    QMenu* controls = bar->addMenu(say(QT_TRANSLATE_NOOP("Platterly", "&Controls")));
    for (QAction* transport : {commands.playPause, commands.next, commands.previous})
        if (transport)
            controls->addAction(transport);
    if (commands.repeatAlbum) {
        controls->addSeparator();
        controls->addAction(commands.repeatAlbum);
    }
    if (commands.showLyrics) {
        controls->addSeparator();
        controls->addAction(commands.showLyrics);
    }
    QMenu* helpMenu = bar->addMenu(say(QT_TRANSLATE_NOOP("Platterly", "&Help")));
    helpMenu->addAction(help);
    // The layout sets the bar above its contents and takes the bar's height off their space.
    if (window.layout())
        window.layout()->setMenuBar(bar);

    // The same commands on the cover, for a window without its menu bar in view.
    cover.setContextMenuPolicy(Qt::CustomContextMenu);
    auto* context = new QMenu(&cover);
    for (QAction* transport : {commands.playPause, commands.next, commands.previous})
        if (transport)
            context->addAction(transport);
    if (commands.repeatAlbum)
        context->addAction(commands.repeatAlbum);
    if (commands.showLyrics)
        context->addAction(commands.showLyrics);
    context->addSeparator();
    context->addAction(info);
    context->addSeparator();
    context->addAction(newAlbum);
    context->addAction(open);
    context->addMenu(recent);
    context->addAction(addMusic);
    context->addAction(save);
    context->addSeparator();
    context->addAction(help);
    context->addAction(quit);
    // The signal gives the position in the cover's coordinates, while popup takes screen
    // coordinates. popup returns at once and does not wait for a choice.
    QObject::connect(
        &cover, &QWidget::customContextMenuRequested, context,
        [context, &cover](const QPoint& at) { context->popup(cover.mapToGlobal(at)); });
    // Disabling one of these greys it in both menus and turns off its shortcut.
    return {save, info};
}
