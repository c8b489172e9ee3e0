// Lyrics files come from anywhere beside the music, in any encoding. Read with the track's
// length taken from the input: every line is inside the track, in order, and bounded.
#include "fuzz/FuzzSupport.h"
#include "playback/Lyrics.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first two bytes give the track's length in seconds (0: unknown).
    std::uint16_t seconds = 0;
    if (size >= 2) {
        std::memcpy(&seconds, data, 2);
        data += 2;
        size -= 2;
    }
    const std::int64_t length = seconds ? std::int64_t(seconds) * 1'000'000 : -1;
    const Lyrics lyrics = readLrcBytes(fuzz::bytesOf(data, size), length);
    if (lyrics.isSynced() && !lyrics.text.isEmpty())
        fuzz::fail("synced lyrics with a text beside them");
    if (lyrics.lines.size() > MaxLyricLines || lyrics.text.size() > MaxLyricsText)
        fuzz::fail("more lyrics than the bounds allow");
    std::int64_t before = 0;
    for (const LyricLine& line : lyrics.lines) {
        if (line.time < before || (length >= 0 && line.time >= length))
            fuzz::fail("a line out of order or outside the track");
        if (line.text.contains(u'\n') || line.text.contains(QChar(0)))
            fuzz::fail("a line holds a line end or a NUL");
        before = line.time;
    }
    // The current line only moves forward as the track plays on.
    qsizetype last = -1;
    for (const LyricLine& line : lyrics.lines) {
        const qsizetype at = lyrics.lineAt(line.time);
        if (at < last || lyrics.lines.at(at).time != line.time)
            fuzz::fail("the line at a line's own time is not that line");
        last = at;
    }
    (void)lyrics.plainText();
    return 0;
}
