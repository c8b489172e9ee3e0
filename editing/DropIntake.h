#pragma once

#include "editing/DropFileSystem.h"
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
// tags are read on a few worker threads meanwhile (for a dropped folder, while it is still
// being walked), and every effect (append, "move", cover) happens on the calling thread in
// path order.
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
    class LoadQueue;
    // An item to read: an audio file or a CUE sheet.
    struct Found {
        QString path;
        bool sheet = false;
        bool wantLength = false; // a sheet may describe it, and is checked against its length
        bool named = false;      // added for a sheet that names it, out of path order
        bool fromFolder = false; // found in a dropped folder, not dropped itself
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
    void appendTracks(const std::function<void(LoadQueue&)>& addItems);

    AlbumList& bank_;
    EventBus& bus_;
    CoverView& pics_;
    const QObject* sender_;
    const DropFileSystem& files_;
    TrackMetadataReader reader_;
    int coverSide_;
    QThreadPool pool_;
};
