/*
 * Builds small audio files that carry lyrics in different tag formats, then reads each one back
 * through a single TagReaderLoader and compares the result with a table. The two local writers use
 * TagLib directly to add what the shared fixtures are not asked for here: ID3v2 lyrics frames and
 * the MP4 lyrics item. Timed lines and plain text are checked separately, so a row also states
 * which of the two must come back empty. The files live in a temporary folder that has to outlast
 * the reads.
 */
#include "linux/TagReaderLoader.h"
#include "support/AudioFixtures.h"
#include "support/TagFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tfilestream.h>
#include <taglib/unsynchronizedlyricsframe.h>

using namespace std::chrono_literals;

namespace {
// The encoding is named because TagLib takes a plain char string as Latin-1 by default, which
// would garble the "♪" in the test data.
TagLib::String tagText(const char* text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

// An MP3 tone with lyrics frames added to its ID3v2 tag: SYLT lines (milliseconds or MPEG
// frames), then USLT texts, each frame in the order given.
using Synced = QList<std::pair<unsigned, const char*>>; // milliseconds or frames, text

bool writeLyricsMp3(const QString& path, const Synced& lines, const QList<const char*>& texts,
                    bool inFrames = false)
{
    Id3Spec spec;
    spec.frames = {{"TIT2", QStringLiteral("Tone")}};
    if (!writeMp3(path, spec))
        return false;
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList synced;
    for (const auto& [time, text] : lines)
        synced.append({time, tagText(text)});
    // With no lines, no SYLT frame is added at all, so a file can hold USLT texts alone.
    if (!synced.isEmpty()) {
        using Sylt = TagLib::ID3v2::SynchronizedLyricsFrame;
        auto* sylt = new Sylt(TagLib::String::UTF8);
        sylt->setTimestampFormat(inFrames ? Sylt::AbsoluteMpegFrames : Sylt::AbsoluteMilliseconds);
        sylt->setType(Sylt::Lyrics);
        sylt->setSynchedText(synced);
        // The tag takes ownership of the frame, here and for USLT below, so neither is deleted by
        // hand.
        tag->addFrame(sylt);
    }
    for (const char* text : texts) {
        auto* uslt = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
        uslt->setText(tagText(text));
        tag->addFrame(uslt);
    }
    return file.save(TagLib::MPEG::File::ID3v2);
}

bool writeMp4Lyrics(const QString& path, const char* text)
{
    ToneSpec tone;
    tone.seconds = 0.2;
    if (!makeTone(path, tone))
        return false;
    TagLib::MP4::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    // The item's name starts with the single byte 0xA9, written in octal. Latin-1 maps it to ©;
    // read as UTF-8, a lone 0xA9 is not valid.
    file.tag()->setItem(TagLib::String("\251lyr", TagLib::String::Latin1),
                        TagLib::StringList(tagText(text)));
    return file.save();
}
} // namespace

TEST(EmbeddedLyrics, EachFormatsLyricsThroughTheModule)
{
    QTemporaryDir dir;
    TagReaderLoader tags({QStringLiteral(PLATTERLY_TAG_MODULE)}, 300ms);
    const QString sylt = dir.filePath(QStringLiteral("sylt.mp3"));
    // The later line is put first on purpose: the expected row has the same order, so sorting by
    // time would fail the test. The USLT text must be dropped in favour of the timed lines.
    ASSERT_TRUE(
        writeLyricsMp3(sylt, Synced{{2500, "second"}, {1000, "first ♪"}}, {"unsynced too"}));
    const QString frames = dir.filePath(QStringLiteral("frames.mp3"));
    ASSERT_TRUE(writeLyricsMp3(frames, Synced{{100, "at frame 100"}}, {}, true));
    const QString uslt = dir.filePath(QStringLiteral("uslt.mp3"));
    // The empty first text must be passed over for the second.
    ASSERT_TRUE(writeLyricsMp3(uslt, {}, {"", "Words\nof the song"}));
    const QString vorbis = dir.filePath(QStringLiteral("v.flac"));
    ASSERT_TRUE(writeXiph(
        vorbis, {{"TITLE", QStringLiteral("T")}, {"LYRICS", QStringLiteral("[00:01.00]flac")}},
        {}));
    const QString unsynced = dir.filePath(QStringLiteral("u.opus"));
    ASSERT_TRUE(writeXiph(unsynced, {{"UNSYNCEDLYRICS", QStringLiteral("opus words")}}, {}));
    const QString ape = dir.filePath(QStringLiteral("a.wv"));
    ASSERT_TRUE(writeApe(ape, {{"Lyrics", QStringLiteral("wavpack words")}}));
    const QString mp4 = dir.filePath(QStringLiteral("m.m4a"));
    ASSERT_TRUE(writeMp4Lyrics(mp4, "mp4 words"));
    const QString none = dir.filePath(QStringLiteral("none.mp3"));
    ASSERT_TRUE(writeMp3(none, Id3Spec{}));

    // Expected times are in microseconds: 2500 ms becomes 2'500'000, and frame 100 becomes 100 *
    // 1152 * 1'000'000 / 44100 = 2'612'244 after integer division.
    const struct {
        const char* name;
        QString path;
        QList<LyricLine> synced;
        const char* text;
    } cases[] = {
        {"SYLT in milliseconds, before USLT",
         sylt,
         {{2'500'000, QStringLiteral("second")}, {1'000'000, QStringLiteral("first ♪")}},
         ""},
        // The fixture is MPEG-1 layer III at 44.1 kHz: 1152 samples a frame.
        {"SYLT in MPEG frames",
         frames,
         {{100 * 1152 * 1'000'000LL / 44100, QStringLiteral("at frame 100")}},
         ""},
        {"the first USLT with words", uslt, {}, "Words\nof the song"},
        {"Vorbis LYRICS", vorbis, {}, "[00:01.00]flac"},
        {"Vorbis UNSYNCEDLYRICS", unsynced, {}, "opus words"},
        {"APE Lyrics", ape, {}, "wavpack words"},
        {"MP4 \u00a9lyr", mp4, {}, "mp4 words"},
        {"no lyrics", none, {}, ""},
        {"no file", dir.filePath(QStringLiteral("gone.mp3")), {}, ""},
    };
    for (const auto& c : cases) {
        const EmbeddedLyrics lyrics = tags.embeddedLyrics(c.path);
        // Equal sizes are required before the loop indexes both lists; a mismatch ends the whole
        // test, later rows included.
        ASSERT_EQ(lyrics.synced.size(), c.synced.size()) << c.name;
        for (qsizetype i = 0; i < c.synced.size(); ++i) {
            // The tolerance of 1000 is one millisecond, which absorbs rounding but not a miscount,
            // as one MPEG frame lasts about 26'122 microseconds.
            EXPECT_NEAR(double(lyrics.synced[i].time), double(c.synced[i].time), 1000) << c.name;
            EXPECT_EQ(lyrics.synced[i].text, c.synced[i].text) << c.name;
        }
        EXPECT_EQ(lyrics.text, QString::fromUtf8(c.text)) << c.name;
    }
}
