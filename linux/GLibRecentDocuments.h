#pragma once

#include "core/DesktopServices.h"

// The freedesktop recent-files list (recently-used.xbel), kept with GLib's bookmark-file
// code so that other applications' entries survive. Every note re-reads the file under the
// lock that other Qt-based writers take, leaves a file it cannot parse untouched, keeps the
// newest 1000 entries and writes it back privately (mode 0600) in one rename.
class GLibRecentDocuments : public RecentDocuments {
public:
    // file: the list to keep; by default the user's, under XDG_DATA_HOME.
    explicit GLibRecentDocuments(QString file = {});

    void noteNewRecentDocument(const QString& path) override;

    static constexpr int MaxEntries = 1000;
    static constexpr const char* MimeType = "application/x-platterly-album";

private:
    QString file_;
};
