#pragma once

#include "core/TrackRecord.h"
#include "playback/Lyrics.h"

#include <QString>
#include <cstdint>

// Lyrics kept in a track file's tags: synced lines (ID3v2 SYLT), or a text (ID3v2 USLT,
// Vorbis LYRICS and UNSYNCEDLYRICS, MP4 ©lyr, APE Lyrics), which may itself be LRC.
struct EmbeddedLyrics {
    QList<LyricLine> synced; // by time, in microseconds from the start of the file
    QString text;
};

// The tags' lyrics, read by the tag library. It exists so that the choice of lyrics (which
// source wins, how a CUE track takes its part) is plain logic, apart from the tag library.
//
// Thread-safe: called from the lyrics reader's own thread.
class EmbeddedLyricsSource {
public:
    virtual ~EmbeddedLyricsSource() = default;
    // Nothing for a file without lyrics or that cannot be read; never throws.
    virtual EmbeddedLyrics embeddedLyrics(const QString& path) const = 0;
};

// What the reader needs to know of the track that starts playing.
struct LyricsRequest {
    QString path;
    TrackRange range;         // the part of the file a CUE track plays
    int cueTrackNumber = 0;   // a CUE track's number in its sheet, as far as it is known
    std::int64_t length = -1; // of the track (its part), microseconds; -1 unknown
    friend bool operator==(const LyricsRequest&, const LyricsRequest&) = default;
};

// The largest lyrics file that is read; anything larger is no lyrics.
inline constexpr qint64 MaxLyricsFileBytes = 16 * 1024 * 1024;

// The lyrics files that may belong to the track, in the order they are tried: "Song.lrc" for
// "Song.flac"; for a CUE track "Sheet.03.lrc" for each CUE sheet beside the file (the record
// does not name its sheet, so every sheet of the folder is a candidate, and the audio file's
// own name, as rippers name the sheet), then the file's "Album.lrc".
QStringList lyricsFileCandidates(const LyricsRequest& request);

// The track's lyrics, the first source that has any: a lyrics file beside it (see above), then
// the file's tags. For a CUE track the lyrics of the whole file are cut to its part, its times
// counted from the part's start. Reads files: not on the interface thread.
Lyrics findLyrics(const LyricsRequest& request, const EmbeddedLyricsSource* embedded);
