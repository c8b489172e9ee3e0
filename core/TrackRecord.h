#pragma once

#include <QList>
#include <QMap>
#include <QString>

// One album entry: a record of strings under string keys. Records made from audio files
// carry exactly the keys below; records read from an album document are kept as stored.
using TrackRecord = QMap<QString, QString>;
using TrackRecords = QList<TrackRecord>;

namespace TrackKey {
inline const QString Path = QStringLiteral("path");
inline const QString Title = QStringLiteral("title");
inline const QString Artist = QStringLiteral("artist");
inline const QString Album = QStringLiteral("album");
} // namespace TrackKey

// The tag default; it is data, never translated.
inline const QString UnknownTag = QStringLiteral("Unknown");

// A record for a file with the given tags; a missing or empty tag becomes "Unknown".
TrackRecord makeTrackRecord(const QString& path, const QString& title, const QString& artist,
                            const QString& album);
