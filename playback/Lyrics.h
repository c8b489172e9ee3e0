#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>

// One line of synced lyrics: sung from `time` (microseconds from the start of the track) on.
struct LyricLine {
    std::int64_t time = 0;
    QString text; // may be empty: a pause in the singing
    friend bool operator==(const LyricLine&, const LyricLine&) = default;
};

// The lyrics of one track: synced lines, or a text without times, or nothing.
struct Lyrics {
    QList<LyricLine> lines; // by time; lines of the same time in the order written
    QString text;           // the whole text when nothing is synced

    bool isEmpty() const { return lines.isEmpty() && text.isEmpty(); }
    bool isSynced() const { return !lines.isEmpty(); }
    // The words alone, a line each, for whoever reads rather than follows them.
    QString plainText() const;
    // The line being sung at `position` (microseconds): the last whose time has come, -1
    // before the first.
    qsizetype lineAt(std::int64_t position) const;
    friend bool operator==(const Lyrics&, const Lyrics&) = default;
};

// The most synced lines a file gives: songs have a few hundred, and a file of millions of
// stamps is not lyrics.
inline constexpr qsizetype MaxLyricLines = 20000;
// The longest unsynced text that is taken for lyrics, in characters; longer is some other text.
inline constexpr qsizetype MaxLyricsText = 100000;

// Reads LRC as the wild writes it: "[mm:ss.xx]" and "[mm:ss.xxx]" stamps (also "[m:ss]" and
// "[mm:ss:xx]"), several stamps on one line, "[offset:+/-ms]" (a positive offset shows every
// line earlier), ID tags ("[ti:...]", "[ar:...]", ...) ignored, word stamps "<mm:ss.xx>" taken
// out of the line, lines in any order, blank lines, CR-LF and CR line ends. A text without any
// stamp is unsynced lyrics, kept whole. Lines that come at or after `length` (microseconds,
// when it is known: >= 0) are dropped; a line that the offset moves before the start is sung
// from the start. Text that holds NUL or undecodable characters is not lyrics: nothing.
Lyrics readLrc(QStringView text, std::int64_t length = -1);

// The same from a file's bytes, in whatever encoding they come (core/TextEncoding.h).
Lyrics readLrcBytes(QByteArrayView bytes, std::int64_t length = -1);
