/*
 * Feeds LRC lyrics to readLrc as UTF-16 text and to readLrcBytes as raw bytes, then compares the
 * timed lines and the plain text that come back. Times are in microseconds, and lines are expected
 * in time order whatever order they were written in. Most tests walk a table of cases and put the
 * case name in the failure message. The rest cover lookup by playing position, input that must
 * give nothing, very large numbers, and the time and line count for a huge input.
 */
#include "playback/Lyrics.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {
constexpr std::int64_t S = 1'000'000; // a second in microseconds

// The call's parentheses also shield the commas of the braced list from the EXPECT_EQ macro, which
// would otherwise split it into several arguments.
QList<LyricLine> lines(std::initializer_list<LyricLine> list)
{
    return QList<LyricLine>(list);
}

// Prints what was parsed, one "time text" row per line and the plain text last, so that a failed
// case shows the whole result.
std::string show(const Lyrics& lyrics)
{
    std::string out;
    for (const LyricLine& line : lyrics.lines)
        out += std::to_string(line.time) + " " + line.text.toStdString() + "\n";
    return out + "text: " + lyrics.text.toStdString();
}

TEST(Lyrics, LrcAsWrittenInTheWild)
{
    const struct {
        const char* name;
        const char16_t* lrc;
        // Expected after sorting and after the offset is applied: with +500 a stamp of 2.00 s
        // becomes 1'500'000. Fraction digits count from the left, so ".5" is 500 ms and ".125" is
        // 125 ms.
        QList<LyricLine> synced;
        // Filled only when no line has a valid stamp; line ends come out as a single \n and the
        // last one is dropped.
        const char16_t* text;
    } cases[] = {
        {"hundredths and thousandths", u"[00:01.50]One\n[00:02.125]Two",
         lines({{1'500'000, u"One"_qs}, {2'125'000, u"Two"_qs}}), u""},
        {"minutes, tenths, no fraction, colon before the fraction",
         u"[1:02.5]A\n[10:00]B\n[00:03:20]C",
         lines({{3'200'000, u"C"_qs}, {62'500'000, u"A"_qs}, {600 * S, u"B"_qs}}), u""},
        {"several stamps on one line, lines in any order",
         u"[00:09.00]Last\n[00:01.00][00:05.00] Chorus \n[00:03.00]Verse",
         lines({{1 * S, u"Chorus"_qs},
                {3 * S, u"Verse"_qs},
                {5 * S, u"Chorus"_qs},
                {9 * S, u"Last"_qs}}),
         u""},
        {"ID tags ignored, blank lines and empty lines kept as pauses",
         u"[ti:Song]\n[ar:Someone]\n[length: 03:00]\n\n[00:01.00]Sung\n\n[00:02.00]\n[by:x]",
         lines({{1 * S, u"Sung"_qs}, {2 * S, u""_qs}}), u""},
        {"positive offset shows lines earlier, negative later",
         u"[offset:+500]\n[00:02.00]A\n[00:03.00]B",
         lines({{1'500'000, u"A"_qs}, {2'500'000, u"B"_qs}}), u""},
        {"negative offset", u"[offset:-250]\n[00:02.00]A", lines({{2'250'000, u"A"_qs}}), u""},
        {"moved before the start: from the start, in the order written",
         u"[offset:3000]\n[00:01.00]A\n[00:02.00]B\n[00:04.00]C",
         lines({{0, u"A"_qs}, {0, u"B"_qs}, {1 * S, u"C"_qs}}), u""},
        {"word stamps taken out", u"[00:01.00]<00:01.00>Hel<00:01.20>lo <00:01.50>world<00:02.00>",
         lines({{1 * S, u"Hello world"_qs}}), u""},
        {"CR-LF, CR alone and a BOM", u"\uFEFF[00:01.00]A\r\n[00:02.00]B\r[00:03.00]C\r\n",
         lines({{1 * S, u"A"_qs}, {2 * S, u"B"_qs}, {3 * S, u"C"_qs}}), u""},
        {"not stamps: brackets of the song's own",
         u"[00:01.00][Chorus] la\n[0x:01]no\n[00:61.00]no", lines({{1 * S, u"[Chorus] la"_qs}}),
         u""},
        {"no stamp anywhere: the text as a whole, tags left out",
         u"[ti:Song]\r\nFirst line\r\n\r\n[Chorus]\r\nSecond\r\n",
         {},
         u"First line\n\n[Chorus]\nSecond"},
        {"nothing", u"", {}, u""},
        {"only tags", u"[ar:A]\n[ti:T]\n", {}, u""},
    };
    for (const auto& c : cases) {
        const Lyrics lyrics = readLrc(QStringView(c.lrc));
        EXPECT_EQ(lyrics.lines, c.synced) << c.name << "\n" << show(lyrics);
        // A null QString equals an empty view, so u"" accepts either.
        EXPECT_EQ(lyrics.text, QStringView(c.text)) << c.name;
    }
}

TEST(Lyrics, TheTracksLengthEndsTheLines)
{
    // The second argument is the track's length, and the limit is exclusive: with 10 s, a line at
    // 9.99 s stays and one at exactly 10.00 s goes.
    const Lyrics lyrics =
        readLrc(u"[00:01.00]A\n[00:09.99]B\n[00:10.00]At the end\n[99:00.00]Far past", 10 * S);
    EXPECT_EQ(lyrics.lines, lines({{1 * S, u"A"_qs}, {9'990'000, u"B"_qs}}));
}

TEST(Lyrics, LineAtAPosition)
{
    const Lyrics lyrics = readLrc(u"[00:01.00]A\n[00:02.00]B\n[00:02.00]B2\n[00:04.00]C");
    // The answer is the index of the last line whose time is not after the position, or -1 before
    // the first. At 2 s both B and B2 have begun, so index 2 wins; one microsecond earlier it is
    // still A, index 0.
    const struct {
        std::int64_t position;
        qsizetype line;
    } cases[] = {{0, -1},    {999'999, -1}, {1 * S, 0},    {2 * S - 1, 0},
                 {2 * S, 2}, {4 * S, 3},    {1000 * S, 3}, {-5, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(lyrics.lineAt(c.position), c.line) << c.position;
    EXPECT_EQ(lyrics.plainText(), u"A\nB\nB2\nC");
    EXPECT_EQ(Lyrics{}.lineAt(5 * S), -1);
}

TEST(Lyrics, BytesInAnyEncoding)
{
    const struct {
        const char* name;
        // The Windows-1252 literal is split after \xE9 because the "e" that follows would be read
        // as another hex digit.
        QByteArray bytes;
        const char16_t* first;
    } cases[] = {
        {"UTF-8", QByteArray("[00:01.00]caf\xC3\xA9"), u"café"},
        {"UTF-8 with a BOM", QByteArray("\xEF\xBB\xBF[00:01.00]caf\xC3\xA9"), u"café"},
        {"UTF-16LE with a BOM",
         QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)
             .encode(u"[ar:A]\n[00:01.00]x"),
         u"x"},
        {"UTF-16BE with a BOM",
         QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom)
             .encode(u"[00:01.00]\u6B4C"),
         u"\u6B4C"},
        {"Shift-JIS",
         QByteArray("[00:01.00]\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x89\xcc\x8e\x8c\x82\xc5\x82\xb7"
                    "\x81\x42\x82\xb1\x82\xea\x82\xcd\x83\x65\x83\x58\x83\x67\x82\xc5\x82\xb7"),
         u"日本語の歌詞です。これはテストです"},
        {"Windows-1252",
         QByteArray("[00:01.00]Caf\xE9 cr\xE8me br\xFBl\xE9"
                    "e, na\xEFve"),
         u"Café crème brûlée, naïve"},
    };
    for (const auto& c : cases) {
        const Lyrics lyrics = readLrcBytes(c.bytes);
        // Must stop the test here, since front() on an empty list is undefined.
        ASSERT_FALSE(lyrics.lines.isEmpty()) << c.name;
        EXPECT_EQ(lyrics.lines.front().text, QStringView(c.first)) << c.name;
    }
}

TEST(Lyrics, WhatCannotBeReadIsNotShown)
{
    QByteArray junk(4096, '\0');
    // 7919 is odd, so each run of 256 bytes holds every byte value once, NUL included.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) % 256);
    const struct {
        const char* name;
        // The explicit 13 keeps the bytes from the NUL onwards; without it the array would end at
        // "a". Its stamp is valid, yet the whole input has to be refused.
        QByteArray bytes;
    } cases[] = {
        {"binary junk", junk},
        {"stamps with a NUL", QByteArray("[00:01.00]a\0b", 13)},
        {"a text far too long for lyrics", QByteArray(200000, 'a')},
        {"stamps that never close", QByteArray(300000, '[')},
    };
    for (const auto& c : cases) {
        const Lyrics lyrics = readLrcBytes(c.bytes);
        EXPECT_TRUE(lyrics.isEmpty()) << c.name << "\n" << show(lyrics);
    }
}

TEST(Lyrics, LargeNumbersDoNotOverflow)
{
    const Lyrics lyrics =
        readLrc(u"[999999:59.999999]a\n[99999999999:00.00]not a stamp\n[offset:-999999999]");
    ASSERT_EQ(lyrics.lines.size(), 1);
    // Minutes and seconds give 59'999'999 s, the fraction adds 999'999, and the negative offset in
    // milliseconds moves the line later by 999'999'999'000. The sum needs 64 bits.
    EXPECT_EQ(lyrics.lines.front().time, (999999LL * 60 + 59) * S + 999'999 + 999'999'999'000LL);
}

TEST(Lyrics, TenMegabytesReadQuicklyAndBounded)
{
    // Every line stamped, far more than any song: the reader keeps a bounded number.
    QByteArray big;
    // The counter runs in hundredths of a second: 6123 gives [1:01.23]. The second stamp on each
    // line is always zero, so the times are out of order as written and the reader has to sort
    // them.
    for (int i = 0; big.size() < 10 * 1024 * 1024; ++i)
        big += "[" + QByteArray::number(i / 6000) + ":" +
               QByteArray::number((i / 100) % 60).rightJustified(2, '0') + "." +
               QByteArray::number(i % 100).rightJustified(2, '0') +
               "][00:00.00]<00:00.10>la la\r\n";
    QElapsedTimer timer;
    // Started after the input is built, so only the reading is timed.
    timer.start();
    const Lyrics lyrics = readLrcBytes(big);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(lyrics.lines.size(), MaxLyricLines);
    // The strict comparison lets equal times stand side by side, as the repeated zero stamps
    // require.
    EXPECT_TRUE(
        std::is_sorted(lyrics.lines.cbegin(), lyrics.lines.cend(),
                       [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; }));
}
} // namespace
