/*
 * Feeds byte sequences to the encoding detector and to the decoder, and compares the results with
 * the encoding name and the text expected for them. One table serves both, so the two functions
 * have to agree on the same bytes.
 */
#include "core/TextEncoding.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {
TEST(TextEncoding, EncodingsAsWritersUseThem)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* encoding;
        // Holds no byte order mark even where the bytes begin with one. In the cut-off case E6
        // opens a three-byte UTF-8 sequence that ends after two, so Windows-1252 reads E6 97 as æ
        // and an em dash.
        const char16_t* text;
    } cases[] = {
        {"ASCII is UTF-8", QByteArray("TITLE \"A\""), "UTF-8", u"TITLE \"A\""},
        {"UTF-8, its BOM left out",
         QByteArray("\xEF\xBB\xBF"
                    "caf\xC3\xA9"),
         "UTF-8", u"café"},
        {"UTF-8 cut off in a character is not UTF-8", QByteArray("abc\xE6\x97"), "WINDOWS-1252",
         u"abcæ—"},
        {"UTF-16LE by its BOM",
         QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(u"歌"),
         "UTF-16LE", u"歌"},
        {"Shift-JIS",
         QByteArray("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x89\xcc\x8e\x8c\x82\xc5\x82\xb7\x81\x42"
                    "\x82\xb1\x82\xea\x82\xcd\x83\x65\x83\x58\x83\x67\x82\xc5\x82\xb7"),
         "SHIFT_JIS", u"日本語の歌詞です。これはテストです"},
        {"Latin-1 as Windows-1252, which has quotes where Latin-1 has controls",
         QByteArray("\x93"
                    "Caf\xE9 cr\xE8me br\xFBl\xE9"
                    "e\x94 na\xEFve"),
         "WINDOWS-1252", u"“Café crème brûlée” naïve"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textEncodingOf(c.bytes), QByteArray(c.encoding)) << c.name;
        EXPECT_EQ(decodeText(c.bytes), QStringView(c.text)) << c.name;
    }
}
} // namespace
