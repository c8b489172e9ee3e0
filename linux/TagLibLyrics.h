#pragma once

#include "playback/LyricsSource.h"

// Lyrics in tags, through TagLib: ID3v2 SYLT (synced) and USLT in MP3, WAV, AIFF and FLAC;
// Vorbis comments LYRICS and UNSYNCEDLYRICS in FLAC, Ogg Vorbis and Opus; MP4 ©lyr; the APE
// item Lyrics of WavPack and Monkey's Audio. The format follows the file name's extension.
class TagLibLyrics final : public EmbeddedLyricsSource {
public:
    EmbeddedLyrics embeddedLyrics(const QString& path) const override;
};
