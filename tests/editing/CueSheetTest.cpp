// Reading CUE sheets: their text encodings, the tracks and ranges they give, and the damaged
// sheets that must read as no sheet.
#include "editing/CueSheet.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {
// Test literals are UTF-8 bytes, so the Japanese, Chinese and accented titles further down reach
// the parser as whole characters.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Keys are spelled out here instead of taken from TrackKey, so a comparison also pins the stored
// names, such as "replaygain-track-gain". A key left out of the list is expected to be absent from
// the parsed record, not present and empty.
TrackRecord record(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    TrackRecord out;
    for (const auto& [key, value] : entries)
        out.insert(text(key), text(value));
    return out;
}

// Makes the bytes a ripper would have written. No byte order mark is added by the encoder, so a
// caller that wants one puts it into the text.
QByteArray encoded(const char* encoding, const QString& text)
{
    QStringEncoder encoder(encoding);
    // A codec that Qt cannot supply on this machine is reported by name, instead of showing up as
    // a puzzling difference between decoded texts. It is an EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(encoder.isValid()) << encoding;
    return encoder.encode(text);
}

// At 75 frames a second, track 2 starts at 04:00:00 = 240 * 75 = 18000 and track 3 at 07:02:10 =
// 422 * 75 + 10 = 31660. Track 2 overrides the album's performer and track 3 has neither title nor
// performer, so both fallbacks are exercised.
const char* const Album = R"(REM GENRE Rock
REM REPLAYGAIN_ALBUM_GAIN -7.10 dB
REM REPLAYGAIN_ALBUM_PEAK 0.998
PERFORMER "The Band"
TITLE "Live at Home"
FILE "Live at Home.flac" WAVE
  TRACK 01 AUDIO
    TITLE "Opening"
    REM REPLAYGAIN_TRACK_GAIN -6.20 dB
    REM REPLAYGAIN_TRACK_PEAK 0.951
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Second Song"
    PERFORMER "Guest"
    INDEX 00 03:58:70
    INDEX 01 04:00:00
  TRACK 03 AUDIO
    INDEX 00 07:00:00
    INDEX 01 07:02:10
    INDEX 02 08:00:00
)";
} // namespace

// A track runs from its own INDEX 01 to the INDEX 01 of the next. The pregap of track 2 begins at
// 03:58:70, frame 17920, yet track 1 ends at 18000, so the gap plays as its tail. INDEX 02 has no
// effect on a range.
TEST(CueSheet, SingleFileRipGivesOneRecordPerTrackWithPregapsInTheTrackBefore)
{
    const auto sheet = Cue::parse(text(Album));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(Cue::files(*sheet), QStringList{text("Live at Home.flac")});
    const auto records =
        Cue::recordsFor(*sheet, text("Live at Home.flac"), text("/m/a.flac"), 10 * 60 * 75);
    ASSERT_TRUE(records);
    // The last record has no "end": it plays to the end of the file. The track gain and peak stand
    // only in the first record, since the other two tracks have none in the sheet, while the album
    // values are repeated in all three.
    const TrackRecords expected = {
        record({{"path", "/m/a.flac"},
                {"title", "Opening"},
                {"artist", "The Band"},
                {"album", "Live at Home"},
                {"start", "0"},
                {"cue-track", "1"},
                {"end", "18000"},
                {"replaygain-track-gain", "-6.20 dB"},
                {"replaygain-track-peak", "0.951"},
                {"replaygain-album-gain", "-7.10 dB"},
                {"replaygain-album-peak", "0.998"}}),
        record({{"path", "/m/a.flac"},
                {"title", "Second Song"},
                {"artist", "Guest"},
                {"album", "Live at Home"},
                {"start", "18000"},
                {"cue-track", "2"},
                {"end", "31660"},
                {"replaygain-album-gain", "-7.10 dB"},
                {"replaygain-album-peak", "0.998"}}),
        record({{"path", "/m/a.flac"},
                {"title", "Unknown"},
                {"artist", "The Band"},
                {"album", "Live at Home"},
                {"start", "31660"},
                {"cue-track", "3"},
                {"replaygain-album-gain", "-7.10 dB"},
                {"replaygain-album-peak", "0.998"}}),
    };
    EXPECT_EQ(*records, expected);
    EXPECT_EQ(trackRange(records->at(1)), (TrackRange{18000, 31660}));

    // The last track must start inside the file; a length that is not known is not checked.
    EXPECT_FALSE(Cue::recordsFor(*sheet, text("Live at Home.flac"), text("/m/a.flac"), 31660));
    // 31661 frames is the shortest length that passes, as it leaves one frame for the track that
    // starts at 31660.
    EXPECT_TRUE(Cue::recordsFor(*sheet, text("Live at Home.flac"), text("/m/a.flac"), 31661));
    EXPECT_TRUE(Cue::recordsFor(*sheet, text("Live at Home.flac"), text("/m/a.flac"), -1));
    // A name that the sheet does not mention gives no result, even though the sheet itself is
    // good.
    EXPECT_FALSE(Cue::recordsFor(*sheet, text("other.flac"), text("/m/a.flac"), -1));
}

// Ranges are counted within one file. In 02.wav track 2 starts at 0, track 3 at 02:00:00 = 9000,
// and the data track at 03:00:00 = 13500 closes track 3 without giving a record.
TEST(CueSheet, SeveralFilesEachGiveTheirOwnTracks)
{
    // Gaps appended to the file before: track 2's pregap is the end of the first file.
    const auto sheet = Cue::parse(text("TITLE Album\n"
                                       "FILE \"01.wav\" WAVE\n"
                                       "TRACK 1 AUDIO\nINDEX 01 00:00:00\n"
                                       "TRACK 2 AUDIO\nTITLE Two\nINDEX 00 03:00:00\n"
                                       "FILE \"02.wav\" WAVE\nINDEX 01 00:00:00\n"
                                       "TRACK 3 AUDIO\nINDEX 01 02:00:00\n"
                                       "TRACK 4 MODE1/2352\nINDEX 01 03:00:00\n"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(Cue::files(*sheet), (QStringList{text("01.wav"), text("02.wav")}));
    const auto first = Cue::recordsFor(*sheet, text("01.wav"), text("/m/01.wav"), -1);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1);
    // The pregap of track 2 lies in this file at 03:00:00, but its INDEX 01 does not, so nothing
    // here ends track 1 and it stays open to the end of the file.
    EXPECT_FALSE(first->at(0).contains(TrackKey::End));
    const auto second = Cue::recordsFor(*sheet, text("02.wav"), text("/m/02.wav"), -1);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 2); // the data track is no track, but ends the one before
    EXPECT_EQ(second->at(0).value(TrackKey::Title), text("Two"));
    EXPECT_EQ(trackRange(second->at(0)), (TrackRange{0, 9000}));
    EXPECT_EQ(trackRange(second->at(1)), (TrackRange{9000, 13500}));
    EXPECT_EQ(second->at(1).value(TrackKey::Album), text("Album"));
}

TEST(CueSheet, ReadsTheLineEndsCaseAndQuotingThatRippersWrite)
{
    // In turn: CR LF, CR alone, lower case with indents and no final line end, a file name with a
    // space but no quotes (the last word is then the type), and commands without effect here
    // followed by a closing control character.
    const char* const sheets[] = {
        "FILE \"a b.flac\" WAVE\r\nTRACK 01 AUDIO\r\nTITLE \"One\"\r\nINDEX 01 00:00:00\r\n",
        "FILE \"a b.flac\" WAVE\rTRACK 01 AUDIO\rTITLE \"One\"\rINDEX 01 00:00:00\r",
        "file \"a b.flac\" wave\n  track 01 audio\n\ttitle One\n    index 01 00:00:00",
        "FILE a b.flac WAVE\nTRACK 01 AUDIO\nTITLE One\nINDEX 01 00:00:00\n",
        ("FILE \"a b.flac\" WAVE\nTRACK 01 AUDIO\nTITLE One \nFLAGS DCP\nISRC X\nPREGAP "
         "00:02:00\nINDEX 01 00:00:00\n\x1a"),
    };
    for (const char* sheet : sheets) {
        SCOPED_TRACE(sheet);
        const auto parsed = Cue::parse(text(sheet));
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->tracks.size(), 1);
        EXPECT_EQ(parsed->tracks[0].file, text("a b.flac"));
        EXPECT_EQ(parsed->tracks[0].title, text("One"));
    }
}

TEST(CueSheet, DamagedSheetsReadAsNone)
{
    // The minute of each start is its track number, so the times rise with the tracks and the
    // order rule is met throughout.
    QString hundred = text("FILE a.wav WAVE\n");
    for (int i = 1; i <= 100; ++i)
        hundred += QStringLiteral("TRACK %1 AUDIO\nINDEX 01 %2:00:00\n").arg(i).arg(i);
    QString ninetyNine = hundred.left(hundred.indexOf(u"TRACK 100"));
    // Cut just before its hundredth track the same sheet parses. Without this check the "100
    // tracks" case could pass because of some other mistake in the generated text.
    ASSERT_TRUE(Cue::parse(ninetyNine));

    // Limits are tried at the first value beyond them: second 60, frame 75, track 0 and track 100.
    // Two tracks at one time would leave the first without length. Order also holds when a sheet
    // returns to a file: a.wav has a track at 01:00:00, so a later one at 00:30:00 is refused
    // although b.wav came between.
    const std::pair<const char*, QString> cases[] = {
        {"empty", {}},
        {"no track", text("TITLE x\nFILE a.wav WAVE\n")},
        {"100 tracks", hundred},
        {"a track before any file", text("TRACK 01 AUDIO\nINDEX 01 00:00:00\n")},
        {"a track without INDEX 01", text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"
                                          "TRACK 02 AUDIO\nINDEX 01 01:00:00\n")},
        {"the last track without INDEX 01", text("FILE a.wav WAVE\nTRACK 01 AUDIO\n")},
        {"INDEX 02 before 01", text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 02 00:00:00\n")},
        {"indexes out of order",
         text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nINDEX 00 00:00:00\n")},
        {"tracks out of order", text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 01:00:00\n"
                                     "TRACK 02 AUDIO\nINDEX 01 00:30:00\n")},
        {"two tracks at one time", text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 01:00:00\n"
                                        "TRACK 02 AUDIO\nINDEX 01 01:00:00\n")},
        {"back in a file before its last track",
         text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 01:00:00\nFILE b.wav WAVE\n"
              "TRACK 02 AUDIO\nINDEX 01 00:00:00\nFILE a.wav WAVE\n"
              "TRACK 03 AUDIO\nINDEX 01 00:30:00\n")},
        {"track numbers going down", text("FILE a.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                                          "TRACK 01 AUDIO\nINDEX 01 01:00:00\n")},
        {"track 0", text("FILE a.wav WAVE\nTRACK 00 AUDIO\nINDEX 01 00:00:00\n")},
        {"track 100", text("FILE a.wav WAVE\nTRACK 100 AUDIO\nINDEX 01 00:00:00\n")},
        {"60 seconds", text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n")},
        {"75 frames", text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n")},
        {"a negative time", text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 -1:00:00\n")},
        {"a time of two parts", text("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00\n")},
        {"FILE without a name", text("FILE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n")},
    };
    for (const auto& [name, sheet] : cases) {
        SCOPED_TRACE(name);
        // One bad line spoils the whole sheet; the good tracks beside it are not returned.
        EXPECT_FALSE(Cue::parse(sheet));
    }
}

// The result is (minutes * 60 + seconds) * 75 + frames, so 01:02:03 gives 62 * 75 + 3 = 4653.
// Minutes may pass 59 and take three digits, as a long single-file rip needs. The refused texts
// have too few or too many parts, empty parts, or something that is not a digit.
TEST(CueSheet, TimesAreMinutesSecondsAndFrames)
{
    EXPECT_EQ(Cue::parseTime(u"00:00:00"), 0);
    EXPECT_EQ(Cue::parseTime(u"01:02:03"), (62 * 75) + 3);
    EXPECT_EQ(Cue::parseTime(u"120:59:74"), (120 * 60 + 59) * 75 + 74);
    for (const char16_t* bad : {u"", u"1:2", u"a:00:00", u"00:00:0x", u"00:00:00:00", u"::"})
        EXPECT_FALSE(Cue::parseTime(bad)) << QString::fromUtf16(bad).toStdString();
}

// decode gets bytes alone, with no hint of their encoding, so it has to tell the cases apart from
// the content.
TEST(CueSheet, DecodesTheEncodingsThatRippersWrite)
{
    const QString japanese = text("TITLE \"夜明けの歌\"\nPERFORMER \"山田花子\"\n"
                                  "FILE \"夜明け.flac\" WAVE\n  TRACK 01 AUDIO\n"
                                  "    TITLE \"はじまりの朝に\"\n    INDEX 01 00:00:00\n");
    const QString chinese = text("TITLE \"月亮代表我的心\"\nPERFORMER \"邓丽君\"\n"
                                 "FILE \"专辑.flac\" WAVE\n  TRACK 01 AUDIO\n"
                                 "    TITLE \"甜蜜蜜\"\n    INDEX 01 00:00:00\n");
    // The dash in the track title matters: Windows-1252 has it at a byte which Latin-1 gives to a
    // control character, so reading these bytes as Latin-1 would not return the same text.
    const QString western = text("TITLE \"Café Déjà Vu à Noël\"\nPERFORMER \"Sigur Rós\"\n"
                                 "FILE \"Café.flac\" WAVE\n  TRACK 01 AUDIO\n"
                                 "    TITLE \"Über die Brücke – naïve\"\n"
                                 "    INDEX 01 00:00:00\n");
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", japanese.toUtf8(), japanese},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + japanese.toUtf8(), japanese},
        {"UTF-16 with its mark", encoded("UTF-16LE", u'\xFEFF' + chinese), chinese},
        {"Shift-JIS", encoded("Shift_JIS", japanese), japanese},
        {"GBK", encoded("GBK", chinese), chinese},
        {"Windows-1252", encoded("windows-1252", western), western},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text has no byte order mark, so decode must drop the mark after using it.
        EXPECT_EQ(Cue::decode(c.bytes), c.text);
    }
}

TEST(CueSheet, BytesThatAreNoTextAreNoSheet)
{
    // The length is given because the zero bytes would otherwise end the array after its first
    // four letters.
    const QByteArray binary("fLaC\0\0\0\"\x12\x00\x12\x00\x00\x00\x0e\xff", 16);
    EXPECT_FALSE(Cue::decode(binary));
    EXPECT_FALSE(Cue::decode(QByteArray("FILE a.wav WAVE\n\x01\x02 TRACK 01 AUDIO\n")));
    QByteArray large("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // The padding is 10 * 1048576 spaces, harmless to a parser, so it is the size alone that has
    // this sheet refused.
    large += QByteArray(10 << 20, ' ');
    EXPECT_FALSE(Cue::decode(large));
}
