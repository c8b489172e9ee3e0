#pragma once

#include <QList>
#include <QString>
#include <functional>

class QAction;
class QWidget;
class Localizer;

// What the menus can do; each command is given by whoever owns it.
struct Commands {
    std::function<void()> newAlbum, open, addMusic, save, info, help, quit;
    std::function<QStringList()> recentDocuments; // newest first
    std::function<void(const QString&)> openRecent;
    QAction* playPause = nullptr; // owned by the main view
    QAction* next = nullptr;
    QAction* previous = nullptr;
    QAction* repeatAlbum = nullptr; // checkable
    QAction* showLyrics = nullptr;  // checkable
};

// The menu commands that act on the album's tracks (owned by the window).
struct AlbumCommands {
    QAction* save = nullptr;
    QAction* info = nullptr;
};

// Puts every command in a menu bar on the main window and in a context menu on the cover,
// with its keyboard shortcut active anywhere in the window.
AlbumCommands installMenus(QWidget& window, QWidget& cover, const Commands& commands,
                           const Localizer& text);
