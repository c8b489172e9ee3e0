#pragma once

#include "core/TrackRecord.h"
#include "editing/CueSheet.h"
#include "editing/MetadataSource.h"

#include <QImage>

class CoverView;

// Turns an audio file into track records and makes the first embedded artwork of a drop the
// cover. The work is split so that a drop can read many files on worker threads while the
// interface thread applies the results in path order: load() and tracksOf() on any thread,
// showArtwork() on the interface thread, in the drop's order.
class TrackMetadataReader {
public:
    struct Loaded {
        TrackRecord record;
        bool hasArtwork = false; // an artwork item was looked for and found
        QImage artwork;          // decoded; null when the data does not decode
        // The tracks of a CUE sheet inside the file that holds together; none otherwise.
        TrackRecords embeddedTracks;
        qint64 lengthFrames = -1; // in CD frames, rounded down; -1 when not known
    };
    // A CUE sheet beside the file that names it, by the name its FILE line gives.
    struct SheetFile {
        const CueSheet& sheet;
        QString name;
    };

    // Artwork is decoded no larger than coverSide on a side (0: at its own size): the cover
    // is never shown larger than the screen.
    TrackMetadataReader(const MetadataSource& source, CoverView& pics, int coverSide = 0)
        : source_(source), pics_(pics), coverSide_(coverSide)
    {
    }

    // Any thread. Looks for artwork only when wantArtwork, for the length (which a sheet beside
    // the file is checked against) only when wantLength.
    Loaded load(const QString& path, bool wantArtwork, bool wantLength = false) const;
    // Interface thread. While the drop's artwork flag is false, a file's artwork becomes the
    // cover (an undecodable one empties it) and sets the flag.
    TrackRecord finish(Loaded loaded, bool& artworkFlag) const;
    // Interface thread: finish's artwork step alone, for tracks that tracksOf() built.
    void showArtwork(const Loaded& loaded, bool& artworkFlag) const;
    // Any thread: the tracks of a file that may hold several: those of the sheet beside it when
    // it holds together for this file, else those of the sheet inside it, else the file's own
    // record. Takes them from loaded, whose artwork stays.
    static TrackRecords tracksOf(Loaded& loaded, const std::optional<SheetFile>& beside);
    // Reads are likely soon: see MetadataSource::prepare.
    void prepare() const { source_.prepare(); }
    // Both steps at once, on the interface thread.
    TrackRecord read(const QString& path, bool& artworkFlag) const
    {
        return finish(load(path, !artworkFlag), artworkFlag);
    }

    // The record for a path and its items: the last item of each key wins, and a missing or
    // empty tag becomes "Unknown".
    static TrackRecord recordFor(const QString& path, const QList<MetadataSource::Item>& items);

private:
    const MetadataSource& source_;
    CoverView& pics_;
    int coverSide_;
};
