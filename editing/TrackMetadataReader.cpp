/*
 * Builds a track record from a file's tags in two steps: load() reads the tags and decodes the
 * picture without touching the cover, and finish() hands the record on and may set the cover. The
 * caller's artwork flag links the files of one drop, so the first artwork to reach finish() wins.
 */
#include "editing/TrackMetadataReader.h"

#include "core/DesktopServices.h"
#include "core/ImageCoding.h"

TrackRecord TrackMetadataReader::recordFor(const QString& path,
                                           const QList<MetadataSource::Item>& items)
{
    QString title, artist, album;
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

TrackMetadataReader::Loaded TrackMetadataReader::load(const QString& path, bool wantArtwork) const
{
    MetadataSource::Tags tags = source_.read(path, wantArtwork);
    Loaded loaded{recordFor(path, tags.items), false, {}};
    if (wantArtwork && tags.artwork) {
        loaded.hasArtwork = true;
        // Data that is not a picture decodes to a null image, which empties the cover.
        loaded.artwork = decodeImage(*tags.artwork, coverSide_);
    }
    return loaded;
}

TrackRecord TrackMetadataReader::finish(Loaded loaded, bool& artworkFlag) const
{
    // Files loaded ahead may each carry artwork: the first one finished sets the flag, and the
    // pictures of the later ones are dropped.
    if (!artworkFlag && loaded.hasArtwork) {
        pics_.setImage(loaded.artwork);
        artworkFlag = true;
    }
    return std::move(loaded.record);
}
