/*
 * Builds records from tags and turns their stored start and end strings into numbers.
 * trackLengthMicroseconds() leaves parsing to trackRange(), so an end it sees is past the start.
 */
#include "core/TrackRecord.h"

#include <algorithm>

TrackRecord makeTrackRecord(const QString& path, const QString& title, const QString& artist,
                            const QString& album)
{
    auto orUnknown = [](const QString& tag) { return tag.isEmpty() ? UnknownTag : tag; };
    return {{TrackKey::Path, path},
            {TrackKey::Title, orUnknown(title)},
            {TrackKey::Artist, orUnknown(artist)},
            {TrackKey::Album, orUnknown(album)}};
}

TrackRange trackRange(const TrackRecord& record)
{
    TrackRange range;
    bool ok = false;
    const qint64 start = record.value(TrackKey::Start).toLongLong(&ok);
    if (!ok || start < 0)
        return range;
    range.startFrame = start;
    const auto end = record.constFind(TrackKey::End);
    if (end != record.constEnd()) {
        const qint64 frame = end->toLongLong(&ok);
        // A bad end discards the valid start too, as range already holds it.
        if (!ok || frame <= start)
            return {};
        range.endFrame = frame;
    }
    return range;
}

std::int64_t trackLengthMicroseconds(const TrackRecord& record, std::int64_t fileMicroseconds)
{
    const TrackRange range = trackRange(record);
    // 1/75 s is 40000/3 microseconds.
    auto microseconds = [](qint64 frames) { return (frames * 40'000 + 1) / 3; };
    // The added 1 rounds to nearest: 2 frames give 80001 / 3 = 26667.
    if (range.endFrame >= 0)
        return microseconds(range.endFrame - range.startFrame);
    if (fileMicroseconds < 0)
        return -1;
    // A start past the file's end gives 0, since -1 means unknown.
    return std::max<std::int64_t>(fileMicroseconds - microseconds(range.startFrame), 0);
}

// Frame 1 at 8000 Hz gives (16000 + 75) / 150 = 107, nearest to 106.67.
qint64 cdFrameToSample(qint64 frame, int sampleRate)
{
    // frame * rate / 75, rounded half up; exact whenever 75 divides the rate.
    return (frame * sampleRate * 2 + CdFramesPerSecond) / (2 * CdFramesPerSecond);
}
