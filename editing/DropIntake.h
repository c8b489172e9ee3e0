#pragma once

#include "editing/DropFileSystem.h"
#include "editing/DropLoadQueue.h"
#include "editing/TrackMetadataReader.h"

#include <QImage>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AlbumList;
class CoverView;
class EventBus;
class QObject;

// Turns the files and folders dropped on the main view into tracks: audio files are
// collected (folders over their whole subtree), sorted by path, read and appended; a dropped
// picture becomes the cover; a dropped album document is handed on with "open".
//
// Interface thread only. A drop is handled to its end before performDragOperation returns.
// What it does is found out first, without any effect (folders walked, tags and sheets read
// and the tracks built on a few worker threads), and then done on the calling thread in path
// order: the appends, "move" and the cover. Finding out starts as soon as a drag of files
// enters the view, so that by the time it is dropped there is mostly nothing left to read; a
// drag that leaves, or a drop of other paths, discards it. A drop that holds an album document
// is examined only at the drop, since its "open" is handled before the next item is examined.
class DropIntake {
public:
    enum DragOperation { DragOperationNone = 0, DragOperationCopy = 1 };

    // sender is the main view, named as the sender of "open". Nothing is owned. Pictures are
    // decoded no larger than coverSide on a side (0: at their own size).
    DropIntake(AlbumList& bank, EventBus& bus, CoverView& pics, const QObject* sender,
               const DropFileSystem& files, const MetadataSource& tags, int coverSide = 0);
    // Waits for a drag's reading ahead, which it has told to stop.
    ~DropIntake();
    DropIntake(const DropIntake&) = delete;
    DropIntake& operator=(const DropIntake&) = delete;

    // Every drag that reaches the view is offered a copy. The paths it carries (none when it
    // is not known yet) start being read ahead on the workers.
    DragOperation draggingEntered(const QStringList& paths = {});
    // The drag left without a drop: what was read ahead for it is discarded.
    void draggingExited();
    bool prepareForDragOperation() const { return true; }
    // No, and nothing changes, for an empty list; otherwise yes, whatever was usable.
    bool performDragOperation(const QStringList& paths);

private:
    using Found = DropLoadQueue::Found;
    using CoverSearch = DropLoadQueue::CoverSearch;
    // One effect of a drop, in the order they are made.
    struct Step {
        enum class Kind { Picture, Tracks, FolderCover };
        Kind kind;
        QImage image = {};                       // Picture and FolderCover: decoded, maybe null
        TrackMetadataReader::Loaded loaded = {}; // Tracks: the file's artwork
        TrackRecords tracks = {};                // Tracks: the file's, in order
    };
    using Plan = std::vector<Step>;
    // Hands a dropped album document on, at the moment it is examined; whether the examination
    // goes on.
    using Opener = std::function<bool(const QString& path)>;
    struct Ahead; // a drag's reading ahead

    // Any thread: what a drop of the paths does besides "open", found without doing any of
    // it; cut short (and then of no use) once stop is set. None when open stopped it.
    std::optional<Plan> examineAll(const QStringList& paths, const std::atomic<bool>& stop,
                                   const Opener& open) const;
    // The interface thread: does it.
    void apply(Plan& plan);
    // Hands over the audio files and sheets of the folder's subtree in the order of their
    // paths; links in it are not followed. Notes the first folder of the subtree that holds a
    // cover picture in covers.
    void walkSorted(const QString& folder, const std::function<void(const Found&)>& found,
                    CoverSearch& covers, const std::atomic<bool>& stop) const;
    // Whether further items are to be examined; none when open stopped it.
    std::optional<bool> examine(const QString& dropped, std::vector<Found>& collected,
                                CoverSearch& covers, Plan& plan, const std::atomic<bool>& stop,
                                const Opener& open) const;
    // The tracks of the items that addItems gives the queue, read on the workers as they
    // come, in the order of their paths: a file that a sheet names as the sheet's tracks, a
    // sheet never as one. After them, the folder cover that addItems hands the queue, which
    // becomes the cover when no embedded artwork of the drop does, as a dropped picture would.
    void planTracks(const std::function<void(DropLoadQueue&)>& addItems, Plan& plan,
                    const std::atomic<bool>& stop) const;
    void stopAhead();

    AlbumList& bank_;
    EventBus& bus_;
    CoverView& pics_;
    const QObject* sender_;
    const DropFileSystem& files_;
    TrackMetadataReader reader_;
    int coverSide_;
    mutable QThreadPool pool_;
    std::shared_ptr<Ahead> ahead_;
    QThreadPool aheadPool_; // the thread that reads ahead for a drag
};
