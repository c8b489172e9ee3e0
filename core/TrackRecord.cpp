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
        if (!ok || frame <= start)
            return {};
        range.endFrame = frame;
    }
    return range;
}

qint64 cdFrameToSample(qint64 frame, int sampleRate)
{
    // frame * rate / 75, rounded half up; exact whenever 75 divides the rate.
    return (frame * sampleRate * 2 + CdFramesPerSecond) / (2 * CdFramesPerSecond);
}
