#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>

// One album entry: a record of strings under string keys. Records made from audio files
// carry exactly the keys below; records read from an album document are kept as stored.
using TrackRecord = QMap<QString, QString>;
using TrackRecords = QList<TrackRecord>;

namespace TrackKey {
inline const QString Path = QStringLiteral("path");
inline const QString Title = QStringLiteral("title");
inline const QString Artist = QStringLiteral("artist");
inline const QString Album = QStringLiteral("album");
// A track that is part of a file, as a CUE sheet describes it: where it starts and ends in CD
// frames (1/75 s) from the start of the file, as decimal integers. No "start" means the whole
// file; no "end" means up to the end of the file.
inline const QString Start = QStringLiteral("start");
inline const QString End = QStringLiteral("end");
// The track's number in its sheet (TRACK nn), which names its own lyrics file.
inline const QString CueTrack = QStringLiteral("cue-track");
// Loudness that a CUE sheet gives for the track (REM REPLAYGAIN_*), as the sheet writes it
// ("-6.20 dB", "0.988"); they take the place of the file's own tags for this track.
inline const QString TrackGain = QStringLiteral("replaygain-track-gain");
inline const QString TrackPeak = QStringLiteral("replaygain-track-peak");
inline const QString AlbumGain = QStringLiteral("replaygain-album-gain");
inline const QString AlbumPeak = QStringLiteral("replaygain-album-peak");
} // namespace TrackKey

// The part of its file that a record plays, in CD frames; end < 0 is the end of the file.
struct TrackRange {
    qint64 startFrame = 0;
    qint64 endFrame = -1;
    bool wholeFile() const { return startFrame == 0 && endFrame < 0; }
    friend bool operator==(const TrackRange&, const TrackRange&) = default;
};
inline constexpr qint64 CdFramesPerSecond = 75;

// The record's range; a record without valid "start"/"end" plays its whole file.
TrackRange trackRange(const TrackRecord& record);
// The first sample of `frame` at `sampleRate`: exact at multiples of 75 Hz (588 samples a frame at
// 44.1 kHz), otherwise the nearest sample (a tie cannot occur with whole rates).
qint64 cdFrameToSample(qint64 frame, int sampleRate);

// How long the record plays, in microseconds, given its file's length (-1 when unknown): a part
// with an end its range, one without what the file has left after its start; -1 when unknown.
std::int64_t trackLengthMicroseconds(const TrackRecord& record, std::int64_t fileMicroseconds);

// The tag default; it is data, never translated.
inline const QString UnknownTag = QStringLiteral("Unknown");

// A record for a file with the given tags; a missing or empty tag becomes "Unknown".
TrackRecord makeTrackRecord(const QString& path, const QString& title, const QString& artist,
                            const QString& album);
