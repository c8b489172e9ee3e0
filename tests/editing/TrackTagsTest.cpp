// The track metadata reader over real files: every format's tags, the item rules, the first
// picture, and damaged input.
#include "core/NativePath.h"
#include "editing/TrackMetadataReader.h"
#include "linux/TagLibMetadataSource.h"
#include "support/AudioFixtures.h"
#include "support/FakeDesktop.h"
#include "support/TagFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Real audio files are written into a temporary folder, read back through the reader, and the
// resulting records and cover compared with what was put in. The fixture joins a TagLib source, a
// fake cover view and the reader, and a new one is built for each of its tests. The format and
// damage tests are tables of cases run by one loop at the end; the cuesheet test splices a
// hand-built block into a FLAC file. Two results come out of a read: the returned record, and the
// artwork, seen through the flag passed by reference and the image in the cover view. The last
// test checks the item rules with no file at all.
const QString T = QStringLiteral("TIT2"), A = QStringLiteral("TPE1"), L = QStringLiteral("TALB");

// Pairs a tag identifier with its text in the form the tag specs take. An empty text is allowed
// and gives a frame that is present but blank, which the reader must tell from a missing one.
std::pair<QByteArray, QString> frame(const char* id, const QString& text)
{
    return {QByteArray(id), text};
}

// One row of the format table. A tag the file lacks is expected as UnknownTag, not as an empty
// string. Since 0 stands for no artwork, a test picture must not be black.
struct TagCase {
    const char* name;
    QString file; // relative path; its extension chooses the format
    std::function<bool(const QString& path)> make;
    QString title, artist, album; // expected
    unsigned artwork;             // centre colour of the expected artwork, 0 for none
};

// The reader is built from the source and the cover view, so both must be declared above it:
// members are initialised in the order of their declaration and destroyed in reverse.
class TrackTags : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }

    // The flag goes in and comes out: the caller lowers it to ask for artwork, and finds it raised
    // if the file held a picture.
    TrackRecord read(const QString& file, bool& artworkFlag)
    {
        return reader.read(path(file), artworkFlag);
    }

    QTemporaryDir dir;
    TagLibMetadataSource source;
    FakeCoverView pics;
    TrackMetadataReader reader{source, pics};
};

// The make functions capture the locals below by reference, which holds because the loop that
// calls them is in the same function.
TEST_F(TrackTags, EveryFormatGivesItsTagsAndFirstPicture)
{
    // Two pure colours, so that the centre pixel alone tells which of two pictures was taken.
    const QByteArray red = pngData(0xff0000), blue = pngData(0x0000ff);
    // The first text fits in Latin-1, so it can go through the single-byte encodings. The second
    // does not, and its last character lies beyond 16 bits: a surrogate pair in UTF-16 and four
    // bytes in UTF-8.
    const QString cafe = QStringLiteral("Café Ñoño"), snow = QStringLiteral("日本語 ☃ 🎵");
    const std::vector<TagCase> cases = {
        {.name = "mp3 ID3v2.4 UTF-8",
         .file = QStringLiteral("a.mp3"),
         .make =
             [&](const QString& p) {
                 return writeMp3(p, {{frame("TIT2", snow), frame("TPE1", QStringLiteral("Artist")),
                                      frame("TALB", QStringLiteral("Album"))},
                                     {}});
             },
         .title = snow,
         .artist = QStringLiteral("Artist"),
         .album = QStringLiteral("Album"),
         .artwork = 0},
        {.name = "mp3 ID3v2.3 UTF-16",
         .file = QStringLiteral("b.mp3"),
         .make =
             [&](const QString& p) {
                 // The final 3 is the ID3v2 minor version. With no TALB frame the album must fall
                 // back to UnknownTag.
                 return writeMp3(
                     p, {{frame("TIT2", snow), frame("TPE1", snow)}, {}, TextEncoding::Utf16, 3});
             },
         .title = snow,
         .artist = snow,
         .album = UnknownTag,
         .artwork = 0},
        {.name = "mp3 ID3v2.3 Latin-1",
         .file = QStringLiteral("c.mp3"),
         .make =
             [&](const QString& p) {
                 return writeMp3(p, {{frame("TALB", cafe)}, {}, TextEncoding::Latin1, 3});
             },
         .title = UnknownTag,
         .artist = UnknownTag,
         .album = cafe,
         .artwork = 0},
        {.name = "mp3 ID3v1 only, Latin-1",
         .file = QStringLiteral("d.mp3"),
         .make =
             [&](const QString& p) {
                 // The ID3v2 spec is empty, so the three texts can come only from the ID3v1 tag.
                 // Its fields hold 30 bytes each and carry no mark of their encoding.
                 return writeMp3(p, {},
                                 Id3v1Spec{cafe, QStringLiteral("One"), QStringLiteral("Two")});
             },
         .title = cafe,
         .artist = QStringLiteral("One"),
         .album = QStringLiteral("Two"),
         .artwork = 0},
        {.name = "mp3 ID3v1 fills what ID3v2 lacks",
         .file = QStringLiteral("e.mp3"),
         .make =
             [&](const QString& p) {
                 // The two tags are merged field by field: the title is in both and ID3v2 wins,
                 // the artist is only in ID3v1 and is taken from there, and the album is in
                 // neither.
                 return writeMp3(p, {{frame("TIT2", QStringLiteral("New"))}, {}},
                                 Id3v1Spec{QStringLiteral("Old"), QStringLiteral("V1 Artist"), {}});
             },
         .title = QStringLiteral("New"),
         .artist = QStringLiteral("V1 Artist"),
         .album = UnknownTag,
         .artwork = 0},
        {.name = "mp3 later frame wins, empty frame is Unknown",
         .file = QStringLiteral("f.mp3"),
         .make =
             [&](const QString& p) {
                 // The blank second TPE1 still counts as the last one: it replaces "Someone" and
                 // the artist ends as UnknownTag, instead of being skipped in favour of the
                 // earlier value.
                 return writeMp3(p, {{frame("TIT2", QStringLiteral("First")),
                                      frame("TIT2", QStringLiteral("Second")),
                                      frame("TPE1", QStringLiteral("Someone")), frame("TPE1", {})},
                                     {}});
             },
         .title = QStringLiteral("Second"),
         .artist = UnknownTag,
         .album = UnknownTag,
         .artwork = 0},
        {.name = "mp3 first of two pictures",
         .file = QStringLiteral("g.mp3"),
         .make =
             [&](const QString& p) {
                 // Blue is written before red, so an expected 0x0000ff proves that the first
                 // picture is taken, unlike text frames, where the last wins.
                 return writeMp3(p, {{}, {blue, red}});
             },
         .title = UnknownTag,
         .artist = UnknownTag,
         .album = UnknownTag,
         .artwork = 0x0000ff},
        {.name = "mp3 named in upper case",
         .file = QStringLiteral("H.MP3"),
         .make =
             [&](const QString& p) {
                 return writeMp3(p, {{frame("TIT2", QStringLiteral("Loud"))}, {}});
             },
         .title = QStringLiteral("Loud"),
         .artist = UnknownTag,
         .album = UnknownTag,
         .artwork = 0},
        {.name = "m4a iTunes atoms and cover",
         .file = QStringLiteral("i.m4a"),
         .make =
             [&](const QString& p) {
                 const QString cover = path(QStringLiteral("cover.png"));
                 // The tone maker takes its cover as a path, so the picture has to be on disk
                 // before makeTone runs.
                 writeBytes(cover, red);
                 ToneSpec spec;
                 spec.seconds = 0.2;
                 spec.tags = {{QStringLiteral("title"), snow},
                              {QStringLiteral("artist"), cafe},
                              {QStringLiteral("album"), QStringLiteral("Record")}};
                 spec.coverImage = cover;
                 return makeTone(p, spec);
             },
         .title = snow,
         .artist = cafe,
         .album = QStringLiteral("Record"),
         .artwork = 0xff0000},
        {.name = "mp4 iTunes atoms",
         .file = QStringLiteral("j.mp4"),
         .make =
             [&](const QString& p) {
                 ToneSpec spec;
                 spec.seconds = 0.2;
                 spec.tags = {{QStringLiteral("title"), QStringLiteral("Movie")}};
                 return makeTone(p, spec);
             },
         .title = QStringLiteral("Movie"),
         .artist = UnknownTag,
         .album = UnknownTag,
         .artwork = 0},
        {.name = "wav RIFF INFO",
         .file = QStringLiteral("k.wav"),
         .make =
             [&](const QString& p) {
                 // INAM, IART and IPRD are the RIFF INFO names for title, artist and product; the
                 // product serves as the album.
                 return writeWav(p,
                                 {{"INAM", QStringLiteral("Info Title")},
                                  {"IART", QStringLiteral("Info Artist")},
                                  {"IPRD", QStringLiteral("Info Album")}},
                                 {});
             },
         .title = QStringLiteral("Info Title"),
         .artist = QStringLiteral("Info Artist"),
         .album = QStringLiteral("Info Album"),
         .artwork = 0},
        {.name = "wav ID3 chunk wins over INFO, with picture",
         .file = QStringLiteral("l.wav"),
         .make =
             [&](const QString& p) {
                 // The title is in both places and the ID3 chunk wins, while the artist, found
                 // only in INFO, still fills the gap. The red picture is in the ID3 chunk.
                 return writeWav(p,
                                 {{"INAM", QStringLiteral("Info Title")},
                                  {"IART", QStringLiteral("Info Artist")}},
                                 {{frame("TIT2", snow)}, {red}});
             },
         .title = snow,
         .artist = QStringLiteral("Info Artist"),
         .album = UnknownTag,
         .artwork = 0xff0000},
        {.name = "aiff ID3 chunk with picture",
         .file = QStringLiteral("m.aiff"),
         .make =
             [&](const QString& p) {
                 return writeAiff(p,
                                  {{frame("TIT2", cafe), frame("TALB", QStringLiteral("Side A"))},
                                   {blue},
                                   TextEncoding::Utf16,
                                   3});
             },
         .title = cafe,
         .artist = UnknownTag,
         .album = QStringLiteral("Side A"),
         .artwork = 0x0000ff},
        {.name = "aif made by ffmpeg",
         .file = QStringLiteral("n.aif"),
         .make =
             [&](const QString& p) {
                 ToneSpec spec;
                 spec.seconds = 0.2;
                 spec.tags = {{QStringLiteral("artist"), QStringLiteral("Band")}};
                 return makeTone(p, spec);
             },
         .title = UnknownTag,
         .artist = QStringLiteral("Band"),
         .album = UnknownTag,
         .artwork = 0},
        {.name = "flac comments, picture block before the comment's picture",
         .file = QStringLiteral("o.flac"),
         .make =
             [&](const QString& p) {
                 // Red goes into a comment and blue into a FLAC picture block. Blue is expected,
                 // so the block has priority over the comment's picture.
                 return writeXiph(
                     p, {{"TITLE", snow}, {"ARTIST", cafe}, {"ALBUM", QStringLiteral("LP")}}, {red},
                     {blue});
             },
         .title = snow,
         .artist = cafe,
         .album = QStringLiteral("LP"),
         .artwork = 0x0000ff},
        {.name = "flac METADATA_BLOCK_PICTURE, later title wins, empty artist",
         .file = QStringLiteral("p.FLAC"),
         .make =
             [&](const QString& p) {
                 // With no picture block in the file, the picture in the comment is used. The two
                 // titles are kept apart by an empty artist, and the later title still wins.
                 return writeXiph(p,
                                  {{"TITLE", QStringLiteral("First")},
                                   {"ARTIST", QString()},
                                   {"TITLE", QStringLiteral("Second")}},
                                  {red});
             },
         .title = QStringLiteral("Second"),
         .artist = UnknownTag,
         .album = UnknownTag,
         .artwork = 0xff0000},
        {.name = "ogg vorbis comments with picture",
         .file = QStringLiteral("q.ogg"),
         .make =
             [&](const QString& p) {
                 // The field names are in lower and mixed case on purpose: Vorbis comment names
                 // are compared without regard to case.
                 return writeXiph(p, {{"album", cafe}, {"Title", QStringLiteral("Tape")}},
                                  {blue, red});
             },
         .title = QStringLiteral("Tape"),
         .artist = UnknownTag,
         .album = cafe,
         .artwork = 0x0000ff},
        {.name = "oga vorbis comments",
         .file = QStringLiteral("r.oga"),
         .make =
             [&](const QString& p) {
                 return writeXiph(p, {{"ARTIST", snow}}, {});
             },
         .title = UnknownTag,
         .artist = snow,
         .album = UnknownTag,
         .artwork = 0},
        {.name = "opus comments with picture",
         .file = QStringLiteral("s.opus"),
         .make =
             [&](const QString& p) {
                 return writeXiph(p, {{"TITLE", QStringLiteral("Voice")}, {"ALBUM", snow}}, {red});
             },
         .title = QStringLiteral("Voice"),
         .artist = UnknownTag,
         .album = snow,
         .artwork = 0xff0000},
        {.name = "opus named ogg",
         .file = QStringLiteral("t.ogg"),
         .make =
             [&](const QString& p) {
                 // The Opus file is made under its own extension and its bytes are then copied to
                 // the .ogg name, so the reader meets Opus data where the name suggests Vorbis.
                 // The copy is made only if the first write succeeded.
                 const QString opus = path(QStringLiteral("t-made.opus"));
                 return writeXiph(opus, {{"TITLE", QStringLiteral("Inside")}}, {}) &&
                        writeBytes(p, readBytes(opus));
             },
         .title = QStringLiteral("Inside"),
         .artist = UnknownTag,
         .album = UnknownTag,
         .artwork = 0},
        {.name = "wavpack APE items and front cover",
         .file = QStringLiteral("u.wv"),
         .make =
             [&](const QString& p) {
                 return writeApe(
                     p, {{"Title", snow}, {"Artist", cafe}, {"Album", QStringLiteral("Box")}},
                     blue);
             },
         .title = snow,
         .artist = cafe,
         .album = QStringLiteral("Box"),
         .artwork = 0x0000ff},
        {.name = "monkey's audio APE items and front cover",
         .file = QStringLiteral("v.ape"),
         .make =
             [&](const QString& p) {
                 return writeApe(p, {{"Title", QStringLiteral("Monkey")}}, red);
             },
         .title = QStringLiteral("Monkey"),
         .artist = UnknownTag,
         .album = UnknownTag,
         .artwork = 0xff0000},
        {.name = "wavpack untagged",
         .file = QStringLiteral("w.wv"),
         .make = [&](const QString& p) { return writeApe(p, {}); },
         .title = UnknownTag,
         .artist = UnknownTag,
         .album = UnknownTag,
         .artwork = 0},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A file that cannot be made ends the whole test here, for a comparison on a missing file
        // would say nothing about the reader. The trace above names the case.
        ASSERT_TRUE(c.make(path(c.file)));
        // The flag must be lowered again for each case; left up by an earlier picture, it would
        // stop the search for artwork.
        bool artworkFlag = false;
        const TrackRecord record = read(c.file, artworkFlag);
        EXPECT_EQ(record, makeTrackRecord(path(c.file), c.title, c.artist, c.album));
        // The flag must agree with the table in both directions: raised for a file with a picture,
        // and still down for one without.
        EXPECT_EQ(artworkFlag, c.artwork != 0);
        EXPECT_EQ(centreColour(pics.image()), c.artwork);
        // Empties the cover before the next case. Otherwise a file without artwork would still
        // show the picture of the one before, and its expected 0 would fail.
        pics.setImage({});
    }
}

// Damaged and strange files still become tracks with their path; nothing crashes or hangs.
TEST_F(TrackTags, BadInputBecomesATrack)
{
    ASSERT_TRUE(writeMp3(path(QStringLiteral("good.mp3")),
                         {{frame("TIT2", QStringLiteral("Good"))}, {pngData(0x00ff00)}}));
    const QByteArray good = readBytes(path(QStringLiteral("good.mp3")));
    QByteArray corrupted = good;
    // Starts at 10 to leave the ten-byte ID3v2 header whole, so the reader goes on into damaged
    // frames. At i = 10 the value is 310, which is cut to 54 in a byte, so already the first
    // frame's identifier is broken.
    for (qsizetype i = 10; i < corrupted.size(); i += 7)
        corrupted[i] = char(i * 31);
    ASSERT_TRUE(writeWav(path(QStringLiteral("real.wav")), {{"INAM", QStringLiteral("Wav")}}, {}));
    const QByteArray wav = readBytes(path(QStringLiteral("real.wav")));
    QByteArray hugeSize = good; // the ID3v2 header claims a tag far beyond the file's end
    // The size is stored as four bytes of seven bits each, so 0x7f in all four is the largest
    // possible: 2^28 - 1, or 268435455 bytes. The title is still expected, as its frame is really
    // there.
    hugeSize[6] = 0x7f, hugeSize[7] = 0x7f, hugeSize[8] = 0x7f, hugeSize[9] = 0x7f;
    ASSERT_TRUE(writeXiph(path(QStringLiteral("good.flac")), {{"TITLE", QStringLiteral("Flac")}},
                          {pngData(0x00ff00)}));
    const QByteArray flac = readBytes(path(QStringLiteral("good.flac")));
    ASSERT_TRUE(
        writeXiph(path(QStringLiteral("good.opus")), {{"TITLE", QStringLiteral("Opus")}}, {}));
    const QByteArray opus = readBytes(path(QStringLiteral("good.opus")));
    ASSERT_TRUE(writeApe(path(QStringLiteral("good.wv")), {{"Title", QStringLiteral("Wv")}}));
    QByteArray hugeApe = readBytes(path(QStringLiteral("good.wv")));
    // The APE footer's tag size (32 bytes from the end, after "APETAGEX" and the version).
    const qsizetype footer = hugeApe.lastIndexOf("APETAGEX");
    // lastIndexOf gives -1 when nothing is found, and the writes below would then land on the
    // wrong bytes.
    ASSERT_GT(footer, 0);
    // The size is little-endian, so ff ff ff 7f reads as 0x7fffffff, or 2147483647: the largest
    // value that stays positive in a signed 32-bit number.
    hugeApe[footer + 12] = char(0xff), hugeApe[footer + 13] = char(0xff);
    hugeApe[footer + 14] = char(0xff), hugeApe[footer + 15] = 0x7f;

    // Artist and album have no field here because none of the damaged files may give one; the loop
    // expects UnknownTag for both.
    struct BadCase {
        const char* name;
        QString file;
        QByteArray content;
        QString title; // expected
    };
    // The cuts follow the layouts. Eight bytes are less than an ID3v2 header; 60 bytes of the MP3
    // take in the title but not the whole picture; 60 bytes of the FLAC pass the first 42, the
    // marker and stream information, and end in the comment. Literals with zero bytes need an
    // explicit length, or they would stop at the first zero.
    const std::vector<BadCase> cases = {
        {"zero bytes mp3", QStringLiteral("zero.mp3"), {}, UnknownTag},
        {"zero bytes m4a", QStringLiteral("zero.m4a"), {}, UnknownTag},
        {"zero bytes wav", QStringLiteral("zero.wav"), {}, UnknownTag},
        {"zero bytes aiff", QStringLiteral("zero.aiff"), {}, UnknownTag},
        {"cut inside the tag header", QStringLiteral("cut0.mp3"), good.left(8), UnknownTag},
        {"cut inside the picture", QStringLiteral("cut1.mp3"), good.left(60),
         QStringLiteral("Good")},
        {"tag intact, audio cut", QStringLiteral("cut2.mp3"), good.left(good.size() / 2),
         QStringLiteral("Good")},
        {"corrupted", QStringLiteral("noise.mp3"), corrupted, UnknownTag},
        {"tag size beyond the end", QStringLiteral("huge.mp3"), hugeSize, QStringLiteral("Good")},
        {"text as m4a", QStringLiteral("text.m4a"), QByteArray(5000, 'x'), UnknownTag},
        {"text as wav", QStringLiteral("text.wav"), "RIFF\xff\xff\xff\xffWAVEjunk", UnknownTag},
        {"text as aif", QStringLiteral("text.aif"),
         QByteArray("FORM\0\0\0\x04"
                    "AIFF",
                    12),
         UnknownTag},
        {"wav named mp3", QStringLiteral("wav.mp3"), wav, UnknownTag},
        {"zero bytes flac", QStringLiteral("zero.flac"), {}, UnknownTag},
        {"zero bytes ogg", QStringLiteral("zero.ogg"), {}, UnknownTag},
        {"zero bytes opus", QStringLiteral("zero.opus"), {}, UnknownTag},
        {"zero bytes wv", QStringLiteral("zero.wv"), {}, UnknownTag},
        {"zero bytes ape", QStringLiteral("zero.ape"), {}, UnknownTag},
        {"text as flac", QStringLiteral("text.flac"), "fLaC" + QByteArray(5000, 'x'), UnknownTag},
        {"text as oga", QStringLiteral("text.oga"), "OggS" + QByteArray(5000, '\0'), UnknownTag},
        {"flac cut inside the comment", QStringLiteral("cut.flac"), flac.left(60), UnknownTag},
        {"flac comment intact, audio cut", QStringLiteral("cut2.flac"),
         flac.left(flac.size() - 300), QStringLiteral("Flac")},
        {"opus cut in the first page", QStringLiteral("cut.opus"), opus.left(40), UnknownTag},
        {"wavpack with a tag claiming more than the file", QStringLiteral("huge.wv"), hugeApe,
         UnknownTag},
        {"ape header only", QStringLiteral("bare.ape"), QByteArray("MAC ", 4), UnknownTag},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(path(c.file), c.content));
        bool artworkFlag = false;
        const TrackRecord record = read(c.file, artworkFlag);
        // The path has to survive even when no tag could be read, since the file still becomes a
        // track.
        EXPECT_EQ(record.value(TrackKey::Path), path(c.file));
        EXPECT_EQ(record.value(TrackKey::Title), c.title);
        EXPECT_EQ(record.value(TrackKey::Artist), UnknownTag);
        EXPECT_EQ(record.value(TrackKey::Album), UnknownTag);
    }
}

TEST_F(TrackTags, TwentyMegabytePictureBecomesTheCover)
{
    // Noise does not compress, so the PNG stays about as large as its pixels.
    QImage noise(2600, 2600, QImage::Format_RGB888);
    // A fixed seed gives the same picture on every run. The arithmetic wraps at 32 bits, and the
    // top byte is used because the low bits of such a generator repeat after short periods.
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        uchar* line = noise.scanLine(y);
        for (int x = 0; x < noise.width() * 3; ++x)
            line[x] = uchar((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    QByteArray png;
    {
        // The inner block ends the buffer's life before the array it writes to is measured and
        // used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Quality 0 asks for the strongest compression, so the file's size owes nothing to a lax
        // setting.
        noise.save(&buffer, "PNG", 0);
    }
    // Guards the test's premise: the pixels take 2600 * 2600 * 3 = 20280000 bytes, just above the
    // limit, so a PNG that did compress would fail here.
    ASSERT_GT(png.size(), 20 * 1000 * 1000);
    ASSERT_TRUE(
        writeMp3(path(QStringLiteral("big.mp3")), {{frame("TIT2", QStringLiteral("Big"))}, {png}}));
    bool artworkFlag = false;
    EXPECT_EQ(read(QStringLiteral("big.mp3"), artworkFlag).value(TrackKey::Title),
              QStringLiteral("Big"));
    EXPECT_TRUE(artworkFlag);
    EXPECT_EQ(pics.image().size(), QSize(2600, 2600)); // kept as it is, not scaled
}

TEST_F(TrackTags, ArtworkIsLookedForOnlyWhileTheFlagIsDown)
{
    ASSERT_TRUE(writeMp3(path(QStringLiteral("a.mp3")), {{}, {pngData(0xff0000)}}));
    ASSERT_TRUE(writeMp3(path(QStringLiteral("b.mp3")), {{}, {QByteArray("not a picture")}}));
    // A raised flag means that artwork has been found already, so reading a file with a good
    // picture must not touch the cover at all.
    bool artworkFlag = true;
    read(QStringLiteral("a.mp3"), artworkFlag);
    EXPECT_EQ(pics.changes, 0);

    artworkFlag = false;
    // Puts a real image in the cover first, so that a null image afterwards can only come from the
    // read.
    pics.setImage(QImage(4, 4, QImage::Format_RGB32));
    read(QStringLiteral("b.mp3"), artworkFlag); // undecodable: the cover empties, flag set
    EXPECT_TRUE(artworkFlag);
    EXPECT_TRUE(pics.image().isNull());
    // The flag is still up from the undecodable picture, so the good one in this file is not used
    // and the cover stays empty. A picture that was found ends the search even if it could not be
    // shown.
    read(QStringLiteral("a.mp3"), artworkFlag);
    EXPECT_TRUE(pics.image().isNull());
}

namespace {
struct BlockTrack {
    int number;
    quint64 offset; // in samples
    bool audio;
    QList<std::pair<int, quint64>> indexes; // number, offset from the track's
};

void bigEndian(QByteArray& out, quint64 value, int bytes)
{
    // Writes the highest byte first: 88200 in 8 bytes becomes 00 00 00 00 00 01 58 88. Bits above
    // the given width are dropped.
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xff);
}

// The FLAC file with a cuesheet block of these tracks right after its stream information;
// claimedTracks other than -1 is written as the block's count of tracks instead.
QByteArray withCueBlock(QByteArray flac, const QList<BlockTrack>& tracks, int claimedTracks = -1)
{
    // The block opens with a 128-byte catalogue number, left blank here, then the lead-in length,
    // a flag byte, reserved bytes and the track count: 396 bytes before the first track.
    QByteArray block(128, '\0');
    bigEndian(block, 88200, 8);
    // The top bit marks the sheet as one of a CD; the rest is reserved and must be zero.
    block += char(0x80) + QByteArray(258, '\0');
    // A false count changes this byte alone, so the block's own length stays true and the reader
    // runs out of tracks inside it.
    block += char(claimedTracks < 0 ? tracks.size() : claimedTracks);
    for (const BlockTrack& track : tracks) {
        bigEndian(block, track.offset, 8);
        block += char(track.number) + QByteArray(12, '\0');
        // The top bit is set for a track that is not audio.
        block += char(track.audio ? 0 : 0x80) + QByteArray(13, '\0');
        block += char(track.indexes.size());
        for (const auto& [number, offset] : track.indexes) {
            bigEndian(block, offset, 8);
            block += char(number) + QByteArray(3, '\0');
        }
    }
    // Type 5 is the cuesheet. Its top bit stays clear, which says that this is not the last
    // metadata block.
    QByteArray header(1, char(5));
    bigEndian(header, quint64(block.size()), 3);
    EXPECT_TRUE(flac.startsWith("fLaC") && !(flac[4] & 0x80)); // more blocks follow
    // Position 42 is 4 bytes of marker, 4 of block header and 34 of stream information, which FLAC
    // requires to come first. The array was passed by value, so the caller's base file is
    // unchanged for the next case.
    return flac.insert(4 + 4 + 34, header + block);
}
} // namespace

// FLAC's cuesheet block, which TagLib does not read: its tracks at their INDEX 01, in CD frames
// of the file's rate, named by CUE_TRACKnn_ comments, else by the file's album and artist.
TEST_F(TrackTags, FlacCuesheetBlockGivesItsTracks)
{
    // Track 1 gets only a title and track 3 only a performer, so each fallback is seen alone;
    // track 2 has neither. The file has no TITLE, so a missing name becomes Unknown.
    ASSERT_TRUE(writeXiph(path(QStringLiteral("base.flac")),
                          {{"ALBUM", QStringLiteral("Block")},
                           {"ARTIST", QStringLiteral("Someone")},
                           {"CUE_TRACK01_TITLE", QStringLiteral("Uno")},
                           {"CUE_TRACK03_PERFORMER", QStringLiteral("Other")}},
                          {}));
    const QByteArray base = readBytes(path(QStringLiteral("base.flac")));
    // The tone lasts 0.2 s: 8820 samples, 15 frames of 588.
    const BlockTrack leadOut{170, 8820, true, {}};
    // In the first case track 2 starts at (2352 + 588) / 588 = frame 5, and track 3 at 4410 / 588
    // = 7.5, rounded down to 7. The data track at 7056 / 588 = 12 ends track 3 but is not listed.
    // In the other cases one bad entry discards the whole sheet, and the file stays a single
    // track.
    const struct {
        const char* name;
        QList<BlockTrack> tracks;
        int claimed;
        const char* expected; // "title artist start-end", or the whole file's one track
    } cases[] = {
        {"audio tracks with pregaps, a data track ending the one before",
         {{1, 0, true, {{1, 0}}},
          {2, 2352, true, {{0, 0}, {1, 588}}},
          {3, 4410, true, {{1, 0}, {2, 588}}},
          {4, 7056, false, {{1, 0}}},
          leadOut},
         -1,
         "Uno Someone 0-5, Unknown Someone 5-7, Unknown Other 7-12"},
        {"a track without INDEX 01",
         {{1, 0, true, {{1, 0}}}, {2, 2352, true, {{0, 0}}}, leadOut},
         -1,
         "Unknown Someone"},
        {"past the end of the file",
         {{1, 0, true, {{1, 0}}}, {2, 9000, true, {{1, 0}}}, leadOut},
         -1,
         "Unknown Someone"},
        {"more tracks claimed than the block holds",
         {{1, 0, true, {{1, 0}}}, leadOut},
         9,
         "Unknown Someone"},
        {"tracks out of order",
         {{1, 2352, true, {{1, 0}}}, {2, 588, true, {{1, 0}}}, leadOut},
         -1,
         "Unknown Someone"},
        // Offsets beyond any file, which wrap round to the second frame when added up.
        {"a track's offset beyond any file",
         {{1, 0, true, {{1, 0}}}, {2, ~quint64(0) - 587, true, {{1, 1176}}}, leadOut},
         -1,
         "Unknown Someone"},
        {"an index's offset beyond any file",
         {{1, 0, true, {{1, 0}}}, {2, 1176, true, {{1, ~quint64(0) - 587}}}, leadOut},
         -1,
         "Unknown Someone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("cue.flac"));
        ASSERT_TRUE(writeBytes(file, withCueBlock(base, c.tracks, c.claimed)));
        TrackMetadataReader::Loaded loaded = reader.load(file, true);
        QStringList tracks;
        for (const TrackRecord& record : TrackMetadataReader::tracksOf(loaded, std::nullopt)) {
            QString track = record.value(TrackKey::Title) + u' ' + record.value(TrackKey::Artist);
            // A whole-file record has no start, so its text carries no range. That is how the
            // expected strings tell a rejected sheet from an accepted one.
            if (record.contains(TrackKey::Start))
                track += u' ' + record.value(TrackKey::Start) + u'-' + record.value(TrackKey::End);
            EXPECT_EQ(record.value(TrackKey::Album), QStringLiteral("Block"));
            tracks << track;
        }
        EXPECT_EQ(tracks.join(QStringLiteral(", ")), QString::fromUtf8(c.expected));
    }
}

TEST(TrackRecordRules, LastItemWinsAndNullOrEmptyIsUnknown)
{
    using Key = MetadataSource::CommonKey;
    // The artist's last item is a null string and the album's an empty one; Qt tells them apart,
    // but both must give UnknownTag. The null also overrides the earlier "x".
    const QList<MetadataSource::Item> items = {
        {Key::Title, QStringLiteral("a")},    {Key::Title, QStringLiteral("b")},
        {Key::Artist, QStringLiteral("x")},   {Key::Artist, QString()},
        {Key::AlbumName, QStringLiteral("")},
    };
    EXPECT_EQ(
        TrackMetadataReader::recordFor(QStringLiteral("/p.mp3"), items),
        makeTrackRecord(QStringLiteral("/p.mp3"), QStringLiteral("b"), UnknownTag, UnknownTag));
}
} // namespace
