/*
 * Chooses a track's lyrics from the files beside it and, failing those, from its tags. findLyrics
 * tries the names that lyricsFileCandidates lists, most specific first, and takes the first result
 * that is not empty. Times in a CUE track's own file already count from the track's start, while
 * those in the whole file's lyrics and in the tags count from the file's start and go through cut.
 */
#include "playback/LyricsSource.h"

#include "core/FileKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
// Multiplied before dividing, as the other order would round down to whole seconds.
std::int64_t frameTime(qint64 frame)
{
    return frame * 1'000'000 / CdFramesPerSecond;
}

// The file's lyrics cut to the part from `start` to `end` (microseconds, end < 0: the file's
// end), from 0 at `start`; the line sung when the part starts is sung from its start.
Lyrics cut(Lyrics whole, std::int64_t start, std::int64_t end, std::int64_t length)
{
    // Without times nothing tells which words belong to the part, so the text is given whole.
    if (!whole.isSynced())
        return whole;
    Lyrics part;
    // For a part that starts at 60 s, with lines at 55 and 70 s, lineAt gives the one at 55, which
    // moves to 0; the other moves to 10 s. Before the first line lineAt gives -1, and the loop
    // begins at 0.
    const qsizetype first = whole.lineAt(start);
    for (qsizetype i = std::max<qsizetype>(first, 0); i < whole.lines.size(); ++i) {
        const LyricLine& line = whole.lines.at(i);
        if (end >= 0 && line.time >= end)
            break;
        const std::int64_t at = std::max<std::int64_t>(line.time - start, 0);
        if (length >= 0 && at >= length)
            break;
        part.lines.append({at, line.text});
    }
    return part;
}

Lyrics fromFile(const QString& path, std::int64_t length)
{
    const QFileInfo info(path);
    // Not a pipe or a device: reading one could block for good.
    if (!info.isFile() || info.size() > MaxLyricsFileBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The limit is given again because the file may have grown since its size was asked.
    return readLrcBytes(file.read(MaxLyricsFileBytes), length);
}

Lyrics fromTags(const EmbeddedLyricsSource& source, const QString& path, std::int64_t length)
{
    EmbeddedLyrics tags = source.embeddedLyrics(path);
    if (!tags.synced.isEmpty()) {
        Lyrics lyrics;
        // The loop below ends at the first line past the track's length, which is right only in
        // order of time.
        std::stable_sort(tags.synced.begin(), tags.synced.end(),
                         [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
        for (LyricLine& line : tags.synced) {
            if (lyrics.lines.size() >= MaxLyricLines || (length >= 0 && line.time >= length))
                break;
            if (line.time >= 0)
                lyrics.lines.append({line.time, line.text.simplified()});
        }
        if (!lyrics.lines.isEmpty())
            return lyrics;
    }
    // A tag's text is often LRC itself.
    return readLrc(tags.text, length);
}
} // namespace

QStringList lyricsFileCandidates(const LyricsRequest& request)
{
    const QFileInfo track(request.path);
    const QString folder = track.path() + u'/';
    const QString extension = u'.' + FileKinds::LyricsExtension;
    QStringList candidates;
    if (!request.range.wholeFile() && request.cueTrackNumber > 0) {
        const QString number =
            QStringLiteral(".%1").arg(request.cueTrackNumber, 2, 10, QChar(u'0'));
        // The audio file's own name comes first, then the sheets found, by name and without
        // repeating it. Track 3 with a sheet "Album.cue" gives "Album.03.lrc".
        QStringList sheets{track.completeBaseName()};
        const QStringList found =
            QDir(track.path())
                .entryList({QStringLiteral("*.") + FileKinds::CueSheetExtension}, QDir::Files,
                           QDir::Name);
        for (const QString& sheet : found) {
            const QString name = QFileInfo(sheet).completeBaseName();
            if (!sheets.contains(name))
                sheets << name;
        }
        for (const QString& sheet : std::as_const(sheets))
            candidates << folder + sheet + number + extension;
    }
    candidates << folder + track.completeBaseName() + extension;
    return candidates;
}

Lyrics findLyrics(const LyricsRequest& request, const EmbeddedLyricsSource* embedded)
{
    const bool part = !request.range.wholeFile();
    const std::int64_t start = frameTime(request.range.startFrame);
    const std::int64_t end = request.range.endFrame < 0 ? -1 : frameTime(request.range.endFrame);
    const QStringList candidates = lyricsFileCandidates(request);
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The last candidate is the whole file's; the ones before are the CUE track's own.
        const bool wholeFile = i == candidates.size() - 1;
        // The request's length is that of the part, so it must not limit lyrics timed from the
        // file's start: for a 4 minute track that begins at 10 minutes, every line of its own
        // would be dropped. They are read without a limit, and cut applies the length after moving
        // the times.
        Lyrics lyrics = fromFile(candidates.at(i), part && wholeFile ? -1 : request.length);
        if (part && wholeFile)
            lyrics = cut(std::move(lyrics), start, end, request.length);
        // Lyrics of which the cut leaves nothing count as none, and the search goes on.
        if (!lyrics.isEmpty())
            return lyrics;
    }
    if (!embedded)
        return {};
    Lyrics lyrics = fromTags(*embedded, request.path, part ? -1 : request.length);
    return part ? cut(std::move(lyrics), start, end, request.length) : lyrics;
}
