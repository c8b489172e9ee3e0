#pragma once

#include "core/TrackRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// A CUE sheet as the player uses it: the audio tracks, the file each one lies in and where in it
// it starts. Sheets come from rippers on every system and are often damaged; whatever the input,
// reading it ends, and a sheet that cannot be trusted reads as none.
struct CueSheet {
    struct Track {
        int number = 0;
        QString file; // as the FILE line writes it, current at the track's INDEX 01
        QString title, performer;
        qint64 start = 0; // INDEX 01, in CD frames from the start of its file
        bool audio = true;
        QString gain, peak; // REM REPLAYGAIN_TRACK_*
    };
    QString title, performer;
    QString albumGain, albumPeak;
    QList<Track> tracks; // audio and data tracks, in the sheet's order
};

namespace Cue {
// A larger file is no sheet: a real one is a few kilobytes.
inline constexpr qsizetype MaxSheetBytes = 1 << 20;
inline constexpr int MaxTracks = 99;

// The text of a sheet file: UTF-8 (with or without its byte order mark) or UTF-16 with one, else
// the legacy encoding that detection finds (core/TextEncoding.h). Nothing for
// bytes that are no text (NUL bytes, other control characters) or that no encoding reads.
std::optional<QString> decode(const QByteArray& bytes);

// The sheet, or nothing when it does not parse: no track, more than 99, a track without
// INDEX 01, a track number or time that is not one, indexes or tracks of a file out of order.
std::optional<CueSheet> parse(QStringView text);

// "mm:ss:ff" in CD frames; nothing unless seconds < 60 and frames < 75.
std::optional<qint64> parseTime(QStringView text);

// The records of the sheet's audio tracks that lie in `file` (compared with Track::file), in
// order, as `path`: each starts at its INDEX 01 and ends at the next track's INDEX 01 in the
// same file (its pregap belongs to the track before); the last of the file has no end. Nothing
// when the file has no audio track, or when a track starts at or past `lengthFrames` (the
// file's length in CD frames; < 0 when unknown, and then not checked).
std::optional<TrackRecords> recordsFor(const CueSheet& sheet, const QString& file,
                                       const QString& path, qint64 lengthFrames);

// The distinct FILE names of the sheet's audio tracks, in order.
QStringList files(const CueSheet& sheet);
} // namespace Cue
