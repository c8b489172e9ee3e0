#pragma once

#include "editing/DropFileSystem.h"
#include "editing/DropLoadQueue.h"
#include "editing/TrackMetadataReader.h"

#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <vector>

class AlbumList;
class CoverView;
class EventBus;
class QObject;

// Turns the files and folders dropped on the main view into tracks: audio files are
// collected (folders over their whole subtree), sorted by path, read and appended; a dropped
// picture becomes the cover; a dropped album document is handed on with "open".
//
// Interface thread only. A drop is handled to its end before performDragOperation returns;
// tags and sheets are read, and the tracks built, on a few worker threads meanwhile (for a
// dropped folder, while it is still being walked), and every effect (append, "move", cover)
// happens on the calling thread in path order.
class DropIntake {
public:
    enum DragOperation { DragOperationNone = 0, DragOperationCopy = 1 };

    // sender is the main view, named as the sender of "open". Nothing is owned. Pictures are
    // decoded no larger than coverSide on a side (0: at their own size).
    DropIntake(AlbumList& bank, EventBus& bus, CoverView& pics, const QObject* sender,
               const DropFileSystem& files, const MetadataSource& tags, int coverSide = 0);

    // Every drag that reaches the view is offered a copy. The tag reader gets ready meanwhile,
    // so that the drop does not wait for it.
    DragOperation draggingEntered() const
    {
        reader_.prepare();
        return DragOperationCopy;
    }
    bool prepareForDragOperation() const { return true; }
    // No, and nothing changes, for an empty list; otherwise yes, whatever was usable.
    bool performDragOperation(const QStringList& paths);

private:
    using Found = DropLoadQueue::Found;
    using CoverSearch = DropLoadQueue::CoverSearch;
    // Hands over the audio files and sheets of the folder's subtree in the order of their
    // paths; links in it are not followed. Notes the first folder of the subtree that holds a
    // cover picture in covers.
    void walkSorted(const QString& folder, const std::function<void(const Found&)>& found,
                    CoverSearch& covers) const;
    // Whether further items are to be examined.
    bool examine(const QString& dropped, std::vector<Found>& collected, CoverSearch& covers,
                 bool& picture);
    void showPicture(const QString& path);
    // Appends the tracks of the items that addItems gives the queue, reading them on the
    // workers as they come, in the order of their paths: a file that a sheet names as the
    // sheet's tracks, a sheet never as one.
    // When no embedded artwork of the drop becomes the cover, the folder cover that addItems
    // hands the queue does, as a dropped picture would.
    void appendTracks(const std::function<void(DropLoadQueue&)>& addItems);

    AlbumList& bank_;
    EventBus& bus_;
    CoverView& pics_;
    const QObject* sender_;
    const DropFileSystem& files_;
    TrackMetadataReader reader_;
    int coverSide_;
    QThreadPool pool_;
};
