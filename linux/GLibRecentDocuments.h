#pragma once

#include "core/DesktopServices.h"

#include <QThreadPool>

// The freedesktop recent-files list (recently-used.xbel), kept with GLib's bookmark-file
// code so that other applications' entries survive. Every note re-reads the file under the
// lock that other Qt-based writers take, leaves a file it cannot parse untouched, keeps the
// newest 1000 entries and writes it back privately (mode 0600) in one rename. Notes are
// written in order on a thread of their own, at idle priority: the interface never waits on
// the disk, and the note of a document opened at launch does not take a core from the launch.
class GLibRecentDocuments : public RecentDocuments {
public:
    // file: the list to keep; by default the user's, under XDG_DATA_HOME.
    explicit GLibRecentDocuments(QString file = {});
    // Waits for the notes still being written.
    ~GLibRecentDocuments() override;

    void noteNewRecentDocument(const QString& path) override;
    // Waits until every note so far is written.
    void waitForIdle() { writer_.waitForDone(); }

    static constexpr int MaxEntries = 1000;

private:
    QString file_;
    QThreadPool writer_; // one thread, so notes are written in order
};
