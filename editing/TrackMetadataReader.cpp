/*
 * Builds track records from the tags of an audio file, splitting the file into several tracks when
 * a CUE sheet fits it. load() reads the source once and gathers the file's own record, length,
 * embedded tracks and decoded picture into a Loaded. tracksOf() then picks the tracks from it,
 * while finish() takes the single record. The cover is touched only in showArtwork(), which leaves
 * the rest free of interface state.
 */
#include "editing/TrackMetadataReader.h"

#include "core/DesktopServices.h"
#include "core/ImageCoding.h"

TrackRecord TrackMetadataReader::recordFor(const QString& path,
                                           const QList<MetadataSource::Item>& items)
{
    QString title, artist, album;
    // Each item overwrites the one before it, even with an empty value: a title "A" followed by an
    // empty title ends up empty.
    for (const MetadataSource::Item& item : items) {
        switch (item.key) {
        case MetadataSource::CommonKey::Title:
            title = item.value;
            break;
        case MetadataSource::CommonKey::Artist:
            artist = item.value;
            break;
        case MetadataSource::CommonKey::AlbumName:
            album = item.value;
            break;
        }
    }
    return makeTrackRecord(path, title, artist, album);
}

namespace {
// The sheet's tracks, with the file's own album and artist where the sheet names none.
std::optional<TrackRecords> sheetTracks(CueSheet sheet, const QString& file, const QString& path,
                                        qint64 lengthFrames, const TrackRecord& own)
{
    // The placeholder for a missing tag is not copied, since the sheet would then seem to name an
    // album. The sheet is a by-value copy, so filling it in leaves the caller's unchanged.
    if (sheet.title.isEmpty() && own.value(TrackKey::Album) != UnknownTag)
        sheet.title = own.value(TrackKey::Album);
    if (sheet.performer.isEmpty() && own.value(TrackKey::Artist) != UnknownTag)
        sheet.performer = own.value(TrackKey::Artist);
    return Cue::recordsFor(sheet, file, path, lengthFrames);
}

// The tracks of the sheet a file carries: the block's, else the text's when it names one file.
TrackRecords embeddedTracks(const MetadataSource::Tags& tags, const QString& path,
                            qint64 lengthFrames, const TrackRecord& own)
{
    std::optional<TrackRecords> tracks;
    // A block has an empty FILE, hence the empty name to match it.
    if (tags.cueSheetBlock)
        tracks = sheetTracks(*tags.cueSheetBlock, QString(), path, lengthFrames, own);
    if (!tracks && !tags.cueSheetText.isEmpty() && tags.cueSheetText.size() <= Cue::MaxSheetBytes) {
        const std::optional<CueSheet> sheet = Cue::parse(tags.cueSheetText);
        // Its FILE line names the file it was made for, which may have had another name.
        const QStringList files = sheet ? Cue::files(*sheet) : QStringList();
        // With two or more files named, nothing tells which of them this one is, so the sheet is
        // passed over.
        if (files.size() == 1)
            tracks = sheetTracks(*sheet, files.front(), path, lengthFrames, own);
    }
    return tracks ? std::move(*tracks) : TrackRecords();
}
} // namespace

TrackMetadataReader::Loaded TrackMetadataReader::load(const QString& path, bool wantArtwork,
                                                      bool wantLength) const
{
    MetadataSource::Tags tags = source_.read(path, wantArtwork, wantLength);
    Loaded loaded{recordFor(path, tags.items), false, {}, {}, -1};
    // Multiplying before dividing keeps the part of a second: at 75 frames a second, 2,500,000
    // microseconds give 187 frames, rounded down from 187.5. This must come before
    // embeddedTracks(), which takes the length.
    if (tags.lengthMicroseconds >= 0)
        loaded.lengthFrames = tags.lengthMicroseconds * CdFramesPerSecond / 1'000'000;
    loaded.embeddedTracks = embeddedTracks(tags, path, loaded.lengthFrames, loaded.record);
    if (wantArtwork && tags.artwork) {
        loaded.hasArtwork = true;
        // Data that is not a picture decodes to a null image, which empties the cover.
        loaded.artwork = decodeImage(*tags.artwork, coverSide_);
    }
    return loaded;
}

TrackRecords TrackMetadataReader::tracksOf(Loaded& loaded, const std::optional<SheetFile>& beside)
{
    std::optional<TrackRecords> tracks;
    if (beside)
        tracks = sheetTracks(beside->sheet, beside->name, loaded.record.value(TrackKey::Path),
                             loaded.lengthFrames, loaded.record);
    // Reached also when the sheet beside the file was given but yielded no records. The move
    // empties loaded's list, so call this once for each Loaded.
    if (!tracks && !loaded.embeddedTracks.isEmpty())
        tracks = std::move(loaded.embeddedTracks);
    if (!tracks)
        return {std::move(loaded.record)};
    return std::move(*tracks);
}

TrackRecord TrackMetadataReader::finish(Loaded loaded, bool& artworkFlag) const
{
    showArtwork(loaded, artworkFlag);
    return std::move(loaded.record);
}

void TrackMetadataReader::showArtwork(const Loaded& loaded, bool& artworkFlag) const
{
    // The flag is shared by the files of one drop, so call order decides: if the first file has no
    // picture and the next two do, the second file's is shown and the third's ignored.
    if (!artworkFlag && loaded.hasArtwork) {
        pics_.setImage(loaded.artwork);
        artworkFlag = true;
    }
}
