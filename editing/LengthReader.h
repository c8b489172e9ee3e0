#pragma once

#include "core/IndexSet.h"
#include "core/Mailbox.h"
#include "core/OncePerTurn.h"
#include "core/TrackRecord.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <utility>

class AlbumList;
class MetadataSource;

// Finds the lengths of the tracks that come into the album (a drop, an opened document, a
// resumed album) in their files' headers, on a thread of its own, and notes each in the album
// as it comes: the table fills in while the user may already play, and a drop, which waits
// for the tags of every file, does not wait for their lengths too. Each file is read once for
// the album, however many of its tracks come (the parts of a CUE sheet's file, a row moved, a
// file added twice), until the album empties.
//
// A row that comes costs the interface thread only a copy of its record: the worker looks up
// the path, which on a drop's new records is the first touch of their memory.
//
// Made, used and destroyed on the interface thread; the files are read on the worker.
class LengthReader : public QObject {
    Q_OBJECT
public:
    // Nothing is owned; tags must be safe to call from another thread.
    LengthReader(AlbumList& bank, const MetadataSource& tags, QObject* parent = nullptr);
    // Stops the worker after the file it reads, and waits for it.
    ~LengthReader() override;

    // While held, the lengths asked for wait: a launch keeps the reading, and the loading of
    // the tag library, off the cores it needs. Released, what waited is read.
    void hold() { held_ = true; }
    void release();

    // Waits until every length asked for so far has been read and noted (for tests).
    void waitForIdle();

private:
    using Job = QList<std::pair<Index, TrackRecord>>; // row and record

    void rowsCameIn(int first, int last);
    void dispatch();
    void run(unsigned request, const Job& job);

    AlbumList& bank_;
    const MetadataSource& tags_;
    Mailbox mailbox_; // results of the current album only: renewed when it empties
    Job pending_;
    // Rows come in bursts (a document's tracks, one by one): one job per burst.
    OncePerTurn dispatchTurn_{[this] { dispatch(); }};
    bool held_ = false;
    // The worker's own: the files read for the album of request readFor_.
    QSet<QString> read_;
    unsigned readFor_ = 0;
    QThreadPool pool_; // one worker; joined before the mailbox goes
};
