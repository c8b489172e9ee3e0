#pragma once

#include <QString>
#include <optional>

// The user's settings for updates, as the application read them at launch.
struct UpdateSettings {
    bool checkOff = false; // any "VQ" but 0 switches the check off
    // The update server's base URL, ending in "/"; none: MendView::defaultServer.
    std::optional<QString> server;
    // A folder whose bundle named after the application is replaced instead of the one the
    // player runs from ("~/" for the home folder); empty: none.
    QString applicationsFolder;
};
