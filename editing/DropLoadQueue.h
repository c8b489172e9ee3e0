#pragma once

#include "editing/CueSheet.h"
#include "editing/DropFileSystem.h"
#include "editing/TrackMetadataReader.h"

#include <QImage>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The ordered work queue of a drop: the tags of its audio files and the CUE sheets among them,
// which come in sorted while the folders are still being walked, loaded by whichever thread
// claims each next item first (sheets before audio files, since every file's place waits for
// them). Once the sheets are read, the tracks of each file are built where its sheet says, on
// the workers too. The results are taken by the interface thread in the order it chooses,
// which helps while it waits. After the items, a worker looks for the folder cover.
//
// add, close, searchCover and the takes are the interface thread's; work is the workers'.
class DropLoadQueue {
public:
    // An item to read: an audio file or a CUE sheet.
    struct Found {
        QString path;
        bool sheet = false;
        bool wantLength = false; // a sheet may describe it, and is checked against its length
        bool named = false;      // added for a sheet that names it, out of path order
        bool fromFolder = false; // found in a dropped folder, not dropped itself
        // A sheet's folder as the walk that found it listed it, for the files it names.
        std::optional<QList<DropFileSystem::Entry>> folderEntries = {};
    };
    // A sheet read on a worker, with the files it names that exist: {FILE name, path}.
    struct Sheet {
        std::optional<CueSheet> sheet;
        QList<std::pair<QString, QString>> files;
    };
    // Where a drop may find its folder cover: folders whose listing the walks already gave
    // (folder, the cover picture chosen there) and folders still to list (those of dropped
    // files). The first folder in path order that holds a cover picture gives it.
    struct CoverSearch {
        std::vector<std::pair<QString, QString>> listed;
        QStringList unlisted;
        bool empty() const { return listed.empty() && unlisted.isEmpty(); }
    };

    // Pictures are decoded no larger than coverSide on a side (0: at their own size). Once
    // stop (when given) is set, items are no longer read: their results are empty.
    DropLoadQueue(const TrackMetadataReader& reader, const DropFileSystem& files, int coverSide,
                  const std::atomic<bool>* stop = nullptr);

    // The cover picture among a folder's entries: "cover" before "folder", "front" and
    // "album", each in any case and with any of its extensions, the first name in path order
    // among equals; empty when there is none.
    static QString folderCoverIn(const QList<DropFileSystem::Entry>& entries);

    // Before close(): where the folder cover is to be looked for. Only a worker reads it,
    // after every item; the interface thread waits for it in takeCover().
    void searchCover(CoverSearch search);
    // After close(): the folder cover, decoded (null when it does not decode); none when the
    // drop's folders hold none, or when artwork was found first.
    std::optional<QImage> takeCover();

    // The next item, after every item added before.
    void add(const Found& found);
    // An audio item whose tracks are to be built, in the order the interface thread takes them,
    // and the sheet item that claims it (-1: none) with the name its FILE line gives the file.
    struct Build {
        qsizetype item;
        qsizetype sheet = -1;
        QString name;
    };
    // After the last add and before close(): the tracks of these items are built as their
    // tags come (those already read first), in this order.
    void buildTracks(const std::vector<Build>& builds);
    // No more items come: the workers return once there is nothing left to claim.
    void close();
    qsizetype size() const;
    Found item(qsizetype i) const;

    // Workers: loads the next unclaimed item, waiting for one while items may still come
    // unless !block; false once there is none to claim.
    bool work(bool block = true);

    // The result for item i; loads others meanwhile.
    TrackMetadataReader::Loaded take(qsizetype i);
    // The tracks of an item that buildTracks named, and its tags (whose record the tracks
    // took); loads and builds others meanwhile.
    std::pair<TrackRecords, TrackMetadataReader::Loaded> takeTracks(qsizetype i);
    // The sheet of item i; it stays for the tracks of the files it names.
    const Sheet& takeSheet(qsizetype i);

private:
    bool stopped() const;
    bool unclaimed();
    // Until flags[i] is set, loading and building unclaimed items meanwhile.
    void wait(qsizetype i, const std::vector<char>& flags);
    // With the lock held, released meanwhile: builds the tracks of item k, loaded.
    void build(std::size_t k, std::unique_lock<std::mutex>& lock);
    // The first folder in path order that holds a cover picture gives it, decoded no larger
    // than the cover is shown.
    std::optional<QImage> loadCover(const CoverSearch& search) const;
    // Reads and parses the sheet, and finds the files it names beside it.
    Sheet loadSheet(const Found& sheet) const;
    // The file a FILE line names: as written, relative to the sheet's folder; written with
    // backslashes as on Windows; else the file of the same name with another audio extension
    // (a rip whose sheet was made for the WAV file before it was compressed).
    QString findSheetFile(const QString& folder, const QString& name,
                          std::optional<QList<DropFileSystem::Entry>>& listing) const;

    const TrackMetadataReader& reader_;
    const DropFileSystem& files_;
    int coverSide_;
    const std::atomic<bool>* stop_;
    mutable std::mutex mutex_;
    std::condition_variable workReady_; // an item to claim, or the end
    std::condition_variable ready_;     // a result, for the interface thread
    std::vector<Found> items_;
    std::vector<TrackMetadataReader::Loaded> results_;
    std::vector<Sheet> sheets_;
    std::vector<char> done_;
    std::vector<char> claimed_;
    std::vector<std::size_t> sheetOrder_;
    std::vector<Build> builds_; // by item; item -1 for those not built
    std::vector<TrackRecords> tracks_;
    std::vector<char> built_;
    std::vector<std::size_t> loadedBuilds_; // read before buildTracks, in its order
    std::size_t nextBuild_ = 0;
    bool building_ = false; // buildTracks was called: a file read is built by its reader
    std::size_t next_ = 0;
    std::size_t nextSheet_ = 0;
    std::size_t firstArtwork_ = SIZE_MAX; // lowest index known to hold artwork
    int idleWorkers_ = 0;
    bool closed_ = false;
    bool taking_ = false; // the interface thread sleeps on ready_
    CoverSearch coverSearch_;
    bool coverPending_ = false; // a search to claim
    bool coverClaimed_ = false; // a worker searches
    std::optional<QImage> cover_;
};
