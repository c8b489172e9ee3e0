#include "editing/CueSheet.h"

#include "core/TextEncoding.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {
bool isText(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tabs, line ends, form feeds and the old end-of-file mark are found in real sheets.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != 0x1a) ||
            u == 0x7f)
            return false;
    }
    return true;
}

// One line cut into words: a quoted word runs to the next quote (to the end of the line when
// there is none), any other word to the next blank.
class Words {
public:
    explicit Words(QStringView line) : line_(line) {}

    QStringView next()
    {
        skipBlanks();
        if (at_ >= line_.size())
            return {};
        if (line_[at_] == u'"') {
            const qsizetype open = ++at_;
            const qsizetype close = line_.indexOf(u'"', open);
            at_ = close < 0 ? line_.size() : close + 1;
            quoted_ = true;
            return line_.sliced(open, (close < 0 ? line_.size() : close) - open);
        }
        const qsizetype begin = at_;
        while (at_ < line_.size() && !isBlank(line_[at_]))
            ++at_;
        quoted_ = false;
        return line_.sliced(begin, at_ - begin);
    }
    // A value: one quoted word, or everything left on the line.
    QString value()
    {
        skipBlanks();
        if (at_ < line_.size() && line_[at_] == u'"')
            return next().toString();
        QStringView rest = line_.sliced(at_).trimmed();
        at_ = line_.size();
        quoted_ = false;
        return rest.toString();
    }
    bool wasQuoted() const { return quoted_; }

private:
    static bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\x1a'; }
    void skipBlanks()
    {
        while (at_ < line_.size() && isBlank(line_[at_]))
            ++at_;
    }
    QStringView line_;
    qsizetype at_ = 0;
    bool quoted_ = false;
};

// Whether a command or REM name is `name` (upper case ASCII), in any case. No copy: a sheet is
// mostly such words, and a drop reads hundreds of sheets.
bool is(QStringView word, QLatin1StringView name)
{
    return word.compare(name, Qt::CaseInsensitive) == 0;
}

// A decimal number of one to `digits` digits, nothing else.
std::optional<int> parseNumber(QStringView text, int digits)
{
    if (text.isEmpty() || text.size() > digits)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}
} // namespace

std::optional<QString> Cue::decode(const QByteArray& bytes)
{
    if (bytes.size() > MaxSheetBytes)
        return std::nullopt;
    QString text = decodeText(bytes);
    if (!isText(text))
        return std::nullopt;
    return text;
}

std::optional<qint64> Cue::parseTime(QStringView text)
{
    const qsizetype first = text.indexOf(u':');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u':', first + 1);
    if (second < 0)
        return std::nullopt;
    // Minutes beyond 99 occur in sheets of long files; six digits stay far from any overflow.
    const auto minutes = parseNumber(text.first(first), 6);
    const auto seconds = parseNumber(text.sliced(first + 1, second - first - 1), 2);
    const auto frames = parseNumber(text.sliced(second + 1), 2);
    if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= CdFramesPerSecond)
        return std::nullopt;
    return (qint64(*minutes) * 60 + *seconds) * CdFramesPerSecond + *frames;
}

std::optional<CueSheet> Cue::parse(QStringView text)
{
    CueSheet sheet;
    QString file;
    bool inTrack = false;
    int lastIndex = -1;          // the open track's last INDEX number
    bool hasStart = false;       // the open track has its INDEX 01
    qint64 lastTime = -1;        // the last INDEX time in the current file
    QHash<QString, qint64> ends; // each file's last INDEX 01, across returns to it

    qsizetype at = 0;
    while (at <= text.size()) {
        qsizetype end = at;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        Words words(text.sliced(at, end - at));
        at = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);

        const QStringView command = words.next();
        if (command.isEmpty() || words.wasQuoted())
            continue;
        if (is(command, "FILE"_L1)) {
            // Unquoted, a name may hold blanks: all but the last word (the file type).
            QString name = words.value();
            if (!words.wasQuoted()) {
                const qsizetype blank = name.lastIndexOf(u' ');
                if (blank > 0)
                    name = name.left(blank).trimmed();
            }
            if (name.isEmpty())
                return std::nullopt;
            file = name;
            lastTime = -1;
        } else if (is(command, "TRACK"_L1)) {
            const auto number = parseNumber(words.next(), 2);
            if (file.isNull() || !number || *number < 1 || (inTrack && !hasStart) ||
                (!sheet.tracks.isEmpty() && *number <= sheet.tracks.back().number) ||
                sheet.tracks.size() >= MaxTracks)
                return std::nullopt;
            CueSheet::Track track;
            track.number = *number;
            track.audio = words.next().compare(u"AUDIO", Qt::CaseInsensitive) == 0;
            sheet.tracks.append(track);
            inTrack = true;
            hasStart = false;
            lastIndex = -1;
        } else if (is(command, "INDEX"_L1)) {
            const auto number = parseNumber(words.next(), 2);
            const auto time = parseTime(words.next());
            if (!inTrack || !number || !time || *number <= lastIndex || *time < lastTime)
                return std::nullopt;
            lastIndex = *number;
            lastTime = *time;
            if (*number == 0)
                continue;
            if (!hasStart) {
                if (*number != 1)
                    return std::nullopt;
                const auto before = ends.constFind(file);
                if (before != ends.constEnd() && *time <= *before)
                    return std::nullopt;
                ends.insert(file, *time);
                CueSheet::Track& track = sheet.tracks.back();
                track.file = file;
                track.start = *time;
                hasStart = true;
            }
        } else if (const bool title = is(command, "TITLE"_L1);
                   title || is(command, "PERFORMER"_L1)) {
            QString& target =
                inTrack ? (title ? sheet.tracks.back().title : sheet.tracks.back().performer)
                        : (title ? sheet.title : sheet.performer);
            target = words.value();
        } else if (is(command, "REM"_L1)) {
            const QStringView name = words.next();
            if (is(name, "REPLAYGAIN_ALBUM_GAIN"_L1))
                sheet.albumGain = words.value();
            else if (is(name, "REPLAYGAIN_ALBUM_PEAK"_L1))
                sheet.albumPeak = words.value();
            else if (inTrack && is(name, "REPLAYGAIN_TRACK_GAIN"_L1))
                sheet.tracks.back().gain = words.value();
            else if (inTrack && is(name, "REPLAYGAIN_TRACK_PEAK"_L1))
                sheet.tracks.back().peak = words.value();
        }
        // Every other command (CATALOG, FLAGS, ISRC, PREGAP, SONGWRITER, ...) and any line
        // that is none says nothing about where the audio tracks are.
    }
    if (sheet.tracks.isEmpty() || !hasStart)
        return std::nullopt;
    return sheet;
}

QStringList Cue::files(const CueSheet& sheet)
{
    QStringList names;
    for (const CueSheet::Track& track : sheet.tracks)
        if (track.audio && !names.contains(track.file))
            names.append(track.file);
    return names;
}

std::optional<TrackRecords> Cue::recordsFor(const CueSheet& sheet, const QString& file,
                                            const QString& path, qint64 lengthFrames)
{
    TrackRecords records;
    for (qsizetype i = 0; i < sheet.tracks.size(); ++i) {
        const CueSheet::Track& track = sheet.tracks[i];
        if (track.file != file)
            continue;
        if (lengthFrames >= 0 && track.start >= lengthFrames)
            return std::nullopt;
        if (!track.audio)
            continue;
        TrackRecord record = makeTrackRecord(
            path, track.title, track.performer.isEmpty() ? sheet.performer : track.performer,
            sheet.title);
        record.insert(TrackKey::Start, QString::number(track.start));
        record.insert(TrackKey::CueTrack, QString::number(track.number));
        for (qsizetype j = i + 1; j < sheet.tracks.size(); ++j) {
            if (sheet.tracks[j].file == file) {
                record.insert(TrackKey::End, QString::number(sheet.tracks[j].start));
                break;
            }
        }
        const std::pair<const QString&, const QString&> loudness[] = {
            {TrackKey::TrackGain, track.gain},
            {TrackKey::TrackPeak, track.peak},
            {TrackKey::AlbumGain, sheet.albumGain},
            {TrackKey::AlbumPeak, sheet.albumPeak}};
        for (const auto& [key, value] : loudness)
            if (!value.isEmpty())
                record.insert(key, value);
        records.append(std::move(record));
    }
    if (records.isEmpty())
        return std::nullopt;
    return records;
}
