/*
 * Builds the four-entry map for one file; the three tags share one fallback, while the path is
 * stored unaltered, even when empty.
 */
#include "core/TrackRecord.h"

TrackRecord makeTrackRecord(const QString& path, const QString& title, const QString& artist,
                            const QString& album)
{
    auto orUnknown = [](const QString& tag) { return tag.isEmpty() ? UnknownTag : tag; };
    return {{TrackKey::Path, path},
            {TrackKey::Title, orUnknown(title)},
            {TrackKey::Artist, orUnknown(artist)},
            {TrackKey::Album, orUnknown(album)}};
}
