#pragma once

#include "editing/CueSheet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// The common tags of one audio file, as the tag library finds them. It exists so that the rules
// that turn tags into a track (defaults, which item wins, which picture becomes the cover) are
// plain logic, apart from the tag library.
class MetadataSource {
public:
    enum class CommonKey { Title, Artist, AlbumName };

    struct Item {
        CommonKey key;
        QString value; // a null string: the item has no text form
    };

    struct Tags {
        QList<Item> items;                 // in the format's own order; a later item wins
        std::optional<QByteArray> artwork; // the first embedded picture's data, when asked for
        // A CUE sheet inside the file: the text of a CUESHEET comment or a Cuesheet APE item,
        // or the tracks of FLAC's cuesheet block with their CUE_TRACKnn_TITLE and _PERFORMER
        // comments (whose FILE is empty; times rounded down to CD frames).
        QString cueSheetText;
        std::optional<CueSheet> cueSheetBlock;
        // From the headers, -1 when they do not tell: given when asked for, and for the formats
        // of CD rips (FLAC, WavPack, Monkey's Audio), whose headers say it at no cost.
        std::int64_t lengthMicroseconds = -1;
    };

    virtual ~MetadataSource() = default;

    // Reads the file at the lossless path. A file that cannot be read, or is not of its
    // format, gives no items; never throws. The picture is looked for only when wantArtwork.
    // Thread-safe: called from several worker threads at once, for different files.
    virtual Tags read(const QString& path, bool wantArtwork, bool wantLength) const = 0;
    // The track's length in microseconds as the file's headers give it, nothing decoded; -1
    // when they do not tell or the file cannot be read. Thread-safe as read() is. Apart from
    // read() so that a drop, which waits for every file's tags, does not wait for this too.
    virtual std::int64_t length(const QString& path) const
    {
        (void)path;
        return -1;
    }
    // Files are being dragged over the window: reads are likely to come. A source that loads
    // its library when first read may load it now, off the calling thread, which it never
    // holds up.
    virtual void prepare() const {}
};
