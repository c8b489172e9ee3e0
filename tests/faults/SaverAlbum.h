#pragma once

#include "core/TrackRecord.h"

#include <QString>

// The album that the saving child writes as generation g: g % 97 + 3 tracks, each titled g,
// with paths long enough that a document takes a moment to write. A reader can tell a whole
// generation from a mixture or a cut-off file.
inline TrackRecords saverGeneration(long g)
{
    TrackRecords records;
    const QString title = QString::number(g);
    for (long i = 0; i < g % 97 + 3; ++i)
        records << makeTrackRecord(QStringLiteral("/music/%1/%2/").arg(g).arg(i) +
                                       QString(200, u'x') + QStringLiteral(".mp3"),
                                   title, QStringLiteral("Artist"), QStringLiteral("Album"));
    return records;
}
