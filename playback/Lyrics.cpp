/*
 * Turns LRC text into time-sorted lines and finds the line that belongs to a position. readLrc
 * goes through the text line by line: stampAt collects the stamps in front, words cleans what
 * follows, and each stamp adds an entry with those words. Lines without a stamp are kept as plain
 * text until the first stamped line has come, unless they are header tags. The offset, the sort
 * and the cut at the track's length follow once all lines are read, in that order, since the cut
 * and lineAt search by halves and need sorted times.
 */
#include "playback/Lyrics.h"

#include "core/TextEncoding.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>

namespace {
// A time stamp is short; looking further for its end would make a line of brackets quadratic.
constexpr qsizetype StampReach = 24;
// Six digits keep the minutes below 1,000,000, so a stamp stays near 6e13 microseconds at most,
// far inside 64 bits.
constexpr int MaxMinuteDigits = 6;

// ASCII digits only: QChar::isDigit also accepts those of other scripts, for which subtracting '0'
// in number() would give a wrong value.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Digits from `at` on, at most `most`; their count in `digits`.
std::int64_t number(QStringView text, qsizetype& at, int most, int& digits)
{
    std::int64_t value = 0;
    digits = 0;
    // Digits beyond `most` are left unread, so the caller's next check meets them and refuses the
    // text.
    while (at < text.size() && isDigit(text[at]) && digits < most) {
        value = value * 10 + (text[at].unicode() - u'0');
        ++at;
        ++digits;
    }
    return value;
}

// "mm:ss", "mm:ss.f", "mm:ss.ff", "mm:ss.fff" (also ':' before the fraction), the whole of
// `stamp`, in microseconds.
std::optional<std::int64_t> stampTime(QStringView stamp)
{
    qsizetype at = 0;
    int digits = 0;
    const std::int64_t minutes = number(stamp, at, MaxMinuteDigits, digits);
    if (digits == 0 || at >= stamp.size() || stamp[at] != u':')
        return std::nullopt;
    ++at;
    // At most two digits are read: "1:234" leaves the "4" over, and the check for the stamp's end
    // refuses it.
    const std::int64_t seconds = number(stamp, at, 2, digits);
    if (digits == 0 || seconds >= 60)
        return std::nullopt;
    std::int64_t micros = 0;
    if (at < stamp.size() && (stamp[at] == u'.' || stamp[at] == u':' || stamp[at] == u',')) {
        ++at;
        const std::int64_t fraction = number(stamp, at, 6, digits);
        if (digits == 0)
            return std::nullopt;
        micros = fraction;
        // Scales the fraction to six digits by how many were written: "5" becomes 500000, "05"
        // becomes 50000.
        for (int d = digits; d < 6; ++d)
            micros *= 10;
    }
    if (at != stamp.size())
        return std::nullopt;
    return (minutes * 60 + seconds) * 1'000'000 + micros;
}

// The stamp "[...]" or "<...>" that starts at `at` (which holds the opening bracket): its time,
// and `at` moved past it.
std::optional<std::int64_t> stampAt(QStringView line, qsizetype& at, QChar close)
{
    // `end` counts from behind the opening bracket, so moving past the stamp adds 2 for both
    // brackets: "[01:02.50]" has end 8 and moves `at` by 10. When it is no stamp, `at` stays, and
    // the caller can treat the bracket as text.
    const qsizetype end = line.mid(at + 1, StampReach).indexOf(close);
    if (end < 0)
        return std::nullopt;
    const std::optional<std::int64_t> time = stampTime(line.mid(at + 1, end));
    if (time)
        at += end + 2;
    return time;
}

// The tags of a file's header that are no lyrics ("[ti:Title]").
bool isIdTag(QStringView line)
{
    static const std::array<QStringView, 19> names = {
        u"ar", u"al",   u"ti", u"au",  u"by", u"re",   u"ve", u"length", u"offset", u"tool",
        u"la", u"lang", u"id", u"key", u"#",  u"sign", u"qq", u"total",  u"hash"};
    if (!line.startsWith(u'[') || !line.endsWith(u']'))
        return false;
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return false;
    // The name must be a known one: "[Chorus]" has no colon and "[Verse: 2]" an unknown name, so
    // both stay in an unsynced text.
    const QStringView name = line.mid(1, colon - 1).trimmed();
    return std::any_of(names.begin(), names.end(), [name](QStringView known) {
        return name.compare(known, Qt::CaseInsensitive) == 0;
    });
}

// "[offset:+250]": milliseconds.
std::optional<std::int64_t> offsetTag(QStringView line)
{
    if (!line.startsWith(u'[') || !line.endsWith(u']'))
        return std::nullopt;
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || line.mid(1, colon - 1).trimmed().compare(u"offset", Qt::CaseInsensitive))
        return std::nullopt;
    // Leaves out the closing bracket: "[offset:+250]" has 13 characters and its colon at 7, so 4
    // are taken from 8 on, "+250".
    QStringView value = line.mid(colon + 1, line.size() - colon - 2).trimmed();
    bool negative = false;
    if (value.startsWith(u'+') || value.startsWith(u'-')) {
        negative = value.startsWith(u'-');
        value = value.mid(1);
    }
    qsizetype at = 0;
    int digits = 0;
    const std::int64_t ms = number(value, at, 9, digits);
    if (digits == 0 || at != value.size())
        return std::nullopt;
    return negative ? -ms : ms;
}

// The words of a line without its word stamps, spaces made single.
QString words(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const QChar c = text[at];
        if (c == u'<' || c == u'[') {
            // Tried on a copy, so a bracket that opens no stamp is copied like any other
            // character.
            qsizetype past = at;
            if (stampAt(text, past, c == u'<' ? u'>' : u']')) {
                at = past;
                continue;
            }
        }
        out += c;
        ++at;
    }
    return out.simplified();
}

bool isReadable(QStringView text)
{
    return !text.contains(QChar(0)) && !text.contains(QChar::ReplacementCharacter);
}
} // namespace

QString Lyrics::plainText() const
{
    // Pauses between the lines stay as blank lines; trimming takes them off both ends only.
    if (!isSynced())
        return text;
    QStringList out;
    out.reserve(lines.size());
    for (const LyricLine& line : lines)
        out << line.text;
    return out.join(u'\n').trimmed();
}

qsizetype Lyrics::lineAt(std::int64_t position) const
{
    // Finds the first line later than `position` and steps back one. With lines at 0 and 5 s,
    // exactly 5 s gives index 1; of several lines with the same time the last is given.
    const auto after =
        std::upper_bound(lines.cbegin(), lines.cend(), position,
                         [](std::int64_t at, const LyricLine& line) { return at < line.time; });
    return qsizetype(after - lines.cbegin()) - 1;
}

Lyrics readLrc(QStringView text, std::int64_t length)
{
    Lyrics lyrics;
    if (!isReadable(text))
        return lyrics;
    // Left in, the mark would stand before the first bracket and hide that line's stamp.
    if (text.startsWith(QChar::ByteOrderMark))
        text = text.mid(1);
    std::optional<std::int64_t> offset;
    QStringList unsynced;
    QList<std::int64_t> stamps;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = text.mid(start, end - start).trimmed();
        // CR-LF is one line end.
        start =
            end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);

        stamps.clear();
        qsizetype at = 0;
        // Stops at the first bracket that is no stamp; from there on the line counts as words.
        while (at < line.size() && line[at] == u'[') {
            const std::optional<std::int64_t> time = stampAt(line, at, u']');
            if (!time)
                break;
            stamps << *time;
            while (at < line.size() && line[at].isSpace())
                ++at;
        }
        if (stamps.isEmpty()) {
            if (const std::optional<std::int64_t> ms = offsetTag(line)) {
                // The first offset wins, and it moves lines written above it too, as it is applied
                // after the loop.
                if (!offset)
                    offset = *ms;
            } else if (!isIdTag(line) && lyrics.lines.isEmpty()) {
                unsynced << line.toString();
            }
            continue;
        }
        const QString sung = words(line.mid(at));
        // A refrain is written once with all its times: "[00:10][00:50]La" gives two lines with
        // the same words.
        for (const std::int64_t time : std::as_const(stamps)) {
            if (lyrics.lines.size() >= MaxLyricLines)
                break;
            lyrics.lines.append({time, sung});
        }
    }

    if (lyrics.lines.isEmpty()) {
        lyrics.text = unsynced.join(u'\n').trimmed();
        if (lyrics.text.size() > MaxLyricsText)
            lyrics.text.clear();
        return lyrics;
    }
    // Milliseconds to microseconds: an offset of 250 moves a line from 10,000,000 to 9,750,000.
    const std::int64_t shift = offset.value_or(0) * 1000;
    for (LyricLine& line : lyrics.lines)
        line.time = std::max<std::int64_t>(line.time - shift, 0);
    std::stable_sort(lyrics.lines.begin(), lyrics.lines.end(),
                     [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
    if (length >= 0) {
        const auto past = std::lower_bound(
            lyrics.lines.begin(), lyrics.lines.end(), length,
            [](const LyricLine& line, std::int64_t end) { return line.time < end; });
        lyrics.lines.erase(past, lyrics.lines.end());
    }
    return lyrics;
}

Lyrics readLrcBytes(QByteArrayView bytes, std::int64_t length)
{
    return readLrc(decodeText(bytes), length);
}
