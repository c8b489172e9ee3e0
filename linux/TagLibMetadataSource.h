#pragma once

#include "editing/MetadataSource.h"

// Tags and the first embedded picture through TagLib: MP3 (ID3v2, with ID3v1 for the items
// that ID3v2 lacks), MP4/M4A (iTunes atoms), WAV (RIFF INFO, then the ID3 chunk, which wins),
// AIFF (ID3 chunk), with the CUE sheets that FLAC, Ogg, WavPack and APE files carry. The format
// follows the file name's extension, in any case.
class TagLibMetadataSource : public MetadataSource {
public:
    TagLibMetadataSource();
    Tags read(const QString& path, bool wantArtwork, bool wantLength) const override;
    std::int64_t length(const QString& path) const override;

    class Collector; // what one read gathers

private:
    static void readFile(const QString& path, Collector& out);
};
