// Loudness gains from the tags of every container, as the decoders read them, and as the engine
// applies them: in floating point, the album's by default, never past full scale.
#include "EngineTestSupport.h"
#include "audio/EnginePlayerFactory.h"
#include "audio/pcm/Decoder.h"
#include "core/NativePath.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <taglib/mp4file.h>
#include <vector>

namespace {

using Output = EnginePlayerFactory::Output;
using Pace = EnginePlayerFactory::Pace;

// Builds ffmpeg's arguments for writing tags: a pair of `-metadata` and `KEY=value` for each
// entry, in key order. A value with a space, such as "-3.25 dB", stays within one list element. An
// empty map gives an empty list, which leaves the command as it was.
QStringList tags(const QMap<QString, QString>& values)
{
    QStringList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        args << QStringLiteral("-metadata") << it.key() + u'=' + it.value();
    return args;
}

// The MP4 freeform items iTunes and its taggers write: ----:com.apple.iTunes:<name>.
bool addFreeform(const QString& path, const QMap<QString, QString>& values)
{
    // The `false` skips reading the audio properties, which tagging does not need.
    TagLib::MP4::File file(nativePath(path).constData(), false);
    if (!file.isValid())
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        file.tag()->setItem(
            TagLib::String((QStringLiteral("----:com.apple.iTunes:") + it.key()).toStdString()),
            TagLib::StringList(TagLib::String(it.value().toStdString(), TagLib::String::UTF8)));
    // The items set above exist only in memory until this writes them; its result tells the caller
    // whether the file really carries the tags.
    return file.save();
}

// Reads the gains through the decoder that Decoder::open picks. If the file does not open, the
// result has an album gain of -999, which no case expects: an empty ReplayGain would let the
// untagged case pass on a file that never opened.
ReplayGain gainOf(const QString& path)
{
    auto opened = Decoder::open(path);
    return opened ? opened.value()->replayGain() : ReplayGain{{}, {}, {-999.0}, {}};
}

TEST(LoudnessTags, EveryContainerGivesItsGainsToItsDecoder)
{
    const QMap<QString, QString> replayGain{
        {QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-3.25 dB")},
        {QStringLiteral("REPLAYGAIN_TRACK_PEAK"), QStringLiteral("0.750000")},
        {QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("-6.00 dB")},
        {QStringLiteral("REPLAYGAIN_ALBUM_PEAK"), QStringLiteral("0.900000")}};
    // In order: track gain, track peak, album gain, album peak; gains in dB, peaks as a fraction
    // of full scale.
    const ReplayGain expected{-3.25, 0.75, -6.0, 0.9};
    struct Case {
        const char* name;
        const char* file;
        QMap<QString, QString> tags; // written by ffmpeg
        bool freeform;               // written as MP4 freeform items instead
        int rate;
        // Fields left empty must be absent in the decoder's answer too. For Opus the album value
        // works out as -1536 / 256 = -6, plus 5 = -1 dB, and both peaks stay empty because the
        // case writes no peak tag.
        ReplayGain expected;
    };
    // clang-format off
    const Case cases[] = {
        {.name = "MP3 ID3v2 TXXX (libmpg123)", .file = "t.mp3", .tags = replayGain,
         .freeform = false, .rate = 44100, .expected = expected},
        {.name = "FLAC Vorbis comments", .file = "t.flac", .tags = replayGain, .freeform = false,
         .rate = 44100, .expected = expected},
        {.name = "Ogg Vorbis comments", .file = "t.ogg", .tags = replayGain, .freeform = false,
         .rate = 44100, .expected = expected},
        {.name = "WavPack APE items", .file = "t.wv", .tags = replayGain, .freeform = false,
         .rate = 44100, .expected = expected},
        {.name = "M4A freeform items", .file = "t.m4a", .tags = replayGain, .freeform = true,
         .rate = 44100, .expected = expected},
        // Q7.8 dB against -23 LUFS: -768 is -3 dB there, +2 dB against ReplayGain's reference.
        {.name = "Opus R128", .file = "t.opus",
         .tags = {{QStringLiteral("R128_TRACK_GAIN"), QStringLiteral("-768")}, {QStringLiteral("R128_ALBUM_GAIN"), QStringLiteral("-1536")}},
         .freeform = false, .rate = 48000, .expected = {2.0, {}, -1.0, {}}},
        {.name = "untagged FLAC", .file = "u.flac", .tags = {}, .freeform = false, .rate = 44100,
         .expected = {}},
    };
    // clang-format on
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        ToneSpec spec;
        spec.seconds = 0.2;
        spec.sampleRate = c.rate;
        // The freeform case makes its tone without tags here and gets them from addFreeform once
        // the file exists.
        if (!c.freeform)
            spec.extraArguments = tags(c.tags);
        QString error;
        ASSERT_TRUE(makeTone(path, spec, &error)) << error.toStdString();
        if (c.freeform) {
            ASSERT_TRUE(addFreeform(path, c.tags));
        }
        EXPECT_EQ(gainOf(path), c.expected);
    }
}

// What the engine plays of a file, as float, through the capture output.
QByteArray played(const QString& path, GainMode mode, PcmFormat* format = nullptr)
{
    // Capture keeps the samples in memory instead of sending them to a sound server, and the pace
    // does not hold the test to the tone's real duration.
    EnginePlayerFactory factory(Output::Capture, Pace::AsFastAsPossible, mode);
    auto player = factory.create(path);
    if (!player)
        return {};
    EndRecorder end;
    player->setDelegate(&end);
    // The capture is read only after the end is reported, so it holds the whole track. A failed
    // start or a missing end gives an empty array, and `format` is then left as the caller set it.
    if (!player->play() || !end.waitForEnd())
        return {};
    if (format)
        *format = factory.capture()->format();
    return factory.capture()->pcm();
}

// Copies the bytes into real floats rather than casting the pointer, which avoids any question of
// alignment or aliasing. The division drops an incomplete last sample: 10 bytes give 2 floats, and
// 8 bytes are copied.
std::vector<float> floats(const QByteArray& pcm)
{
    std::vector<float> samples(std::size_t(pcm.size()) / sizeof(float));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * sizeof(float));
    return samples;
}

TEST(LoudnessPlayed, TheEngineScalesEachSampleByTheChosenGainAndNeverPastFullScale)
{
    QTemporaryDir dir;
    // A 16-bit FLAC tone peaking at 0.9, as float: unscaled. The sine source makes 1/8 of full
    // scale, and its upmix to stereo 1/sqrt(2) of that.
    const auto tone = [&](const QString& name, const QMap<QString, QString>& values) {
        const QString path = dir.filePath(name);
        ToneSpec spec;
        spec.seconds = 0.3;
        // 1/8 x 0.7071 x 10.182 is about 0.9, the peak the limited case declares in its tag. The
        // s16 format makes the FLAC a 16-bit file, which the integer cases rely on.
        spec.extraArguments = QStringList{QStringLiteral("-af"), QStringLiteral("volume=10.182"),
                                          QStringLiteral("-sample_fmt"), QStringLiteral("s16")} +
                              tags(values);
        // An EXPECT, since a fatal ASSERT returns nothing and cannot be used in a lambda that
        // returns the path.
        EXPECT_TRUE(makeTone(path, spec));
        return path;
    };
    const QString plain = tone(QStringLiteral("plain.flac"), {});
    // ffmpeg's decoding of the untagged tone, independent of the engine. The cases differ from it
    // only in their tags, so this one reference serves all the scaled ones.
    const std::vector<float> reference = floats(ffmpegPcm(plain, "f32le"));
    ASSERT_FALSE(reference.empty());
    struct Case {
        const char* name;
        QMap<QString, QString> tags;
        GainMode mode;
        // A gain in dB becomes a factor of 10^(dB/20): -6 dB gives about 0.501 and -2 dB about
        // 0.794. For +10 dB that would be 3.162, but a peak of 0.9 allows only 1/0.9, about 1.111.
        double factor; // expected
        bool integer;  // played as the file's own 16 bits
    };
    // clang-format off
    const Case cases[] = {
        {.name = "album gain -6 dB",
         .tags = {{QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("-6.00 dB")}, {QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-2.00 dB")}},
         .mode = GainMode::Album, .factor = std::pow(10.0, -6.0 / 20), .integer = false},
        {.name = "track mode",
         .tags = {{QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("-6.00 dB")}, {QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-2.00 dB")}},
         .mode = GainMode::Track, .factor = std::pow(10.0, -2.0 / 20), .integer = false},
        {.name = "+10 dB limited by a 0.9 peak",
         .tags = {{QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("+10.00 dB")}, {QStringLiteral("REPLAYGAIN_ALBUM_PEAK"), QStringLiteral("0.900000")}},
         .mode = GainMode::Album, .factor = 1 / 0.9, .integer = false},
        {.name = "off",
         .tags = {{QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("-6.00 dB")}},
         .mode = GainMode::Off, .factor = 1.0, .integer = true},
        {.name = "untagged", .tags = {}, .mode = GainMode::Album, .factor = 1.0, .integer = true},
    };
    // clang-format on
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tone(QStringLiteral("%1.flac").arg(n++), c.tags);
        PcmFormat format;
        const QByteArray pcm = played(path, c.mode, &format);
        // With a factor of 1 the engine must not go through float at all: the output stays S16 and
        // matches ffmpeg's decoding byte for byte.
        if (c.integer) {
            EXPECT_EQ(format.type, SampleType::S16);
            EXPECT_TRUE(pcm == ffmpegPcm(path, "s16le")) << "the file's own samples, untouched";
            continue;
        }
        // Must hold before the bytes are read as floats; in another format they would turn into
        // meaningless numbers.
        ASSERT_EQ(format.type, SampleType::F32);
        const std::vector<float> samples = floats(pcm);
        // Guards the indexing of `reference` below, and also catches an empty capture from a
        // playback that failed.
        ASSERT_EQ(samples.size(), reference.size());
        float largest = 0, worst = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            largest = std::max(largest, std::abs(samples[i]));
            // The product is computed in double and then narrowed. In the limited case 0.9 x 1.111
            // lands right at full scale, where rounding may put it a hair above, hence the clamp.
            const float want = std::clamp(float(reference[i] * c.factor), -1.0f, 1.0f);
            worst = std::max(worst, std::abs(samples[i] - want));
        }
        EXPECT_LE(worst, 1e-6f);
        // Checked on its own because the tolerance above would still accept a sample slightly over
        // 1.0.
        EXPECT_LE(largest, 1.0f) << "no sample past full scale";
    }
}

// Ogg's page checksum: CRC-32, polynomial 0x04c11db7, not reflected, starting at 0.
std::uint32_t oggCrc(const QByteArray& page)
{
    std::uint32_t crc = 0;
    for (char byte : page) {
        // The byte enters at the top of the register, since this CRC works from the most
        // significant bit down.
        crc ^= std::uint32_t(std::uint8_t(byte)) << 24;
        // Shifts out one bit at a time and applies the polynomial when that bit was 1. For a
        // single byte 0x01 the register starts at 0x01000000, reaches 0x80000000 after seven
        // shifts, and the eighth leaves 0x04c11db7.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The Opus header's output gain (Q7.8 dB, in the first page's OpusHead) set, as an encoder
// that normalises the stream would set it.
QByteArray withOutputGain(QByteArray file, std::int16_t q78)
{
    const qsizetype head = file.indexOf("OpusHead");
    // The offsets below count from the start of the file, so the first page has to begin there. An
    // empty result tells the caller that the file is not as expected.
    if (head < 0 || !file.startsWith("OggS"))
        return {};
    // The gain sits 16 bytes after the start of "OpusHead", low byte first: -1536 is 0xFA00,
    // stored as 00 FA.
    file[head + 16] = char(std::uint16_t(q78) & 0xff);
    file[head + 17] = char(std::uint16_t(q78) >> 8);
    const int segments = std::uint8_t(file[26]);
    // A page is its 27-byte header, a table with one length byte per segment, and the segments
    // themselves. One segment of 19 bytes makes 27 + 1 + 19 = 47.
    qsizetype length = 27 + segments;
    for (int i = 0; i < segments; ++i)
        length += std::uint8_t(file[27 + i]);
    QByteArray page = file.left(length);
    // The checksum is defined over the page with its own field, bytes 22 to 25, set to zero. The
    // changed gain makes the old value wrong, and a reader that verifies checksums would reject
    // the page.
    page.replace(22, 4, QByteArray(4, '\0'));
    const std::uint32_t crc = oggCrc(page);
    // Stored low byte first, like the gain.
    for (int i = 0; i < 4; ++i)
        file[22 + i] = char(crc >> (8 * i));
    return file;
}

// The header's output gain is part of the stream, not a tag: it applies whatever the mode.
TEST(LoudnessPlayed, TheOpusHeaderOutputGainAppliesInEveryMode)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.opus"));
    ToneSpec spec;
    spec.seconds = 0.3;
    spec.sampleRate = 48000;
    ASSERT_TRUE(makeTone(plain, spec));
    QFile in(plain);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // -6 * 256 = -1536 is -6 dB in Q7.8.
    const QByteArray gained = withOutputGain(in.readAll(), -6 * 256);
    ASSERT_FALSE(gained.isEmpty());
    const QString quieter = dir.filePath(QStringLiteral("quieter.opus"));
    QFile out(quieter);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gained);
    // Closing flushes the buffered bytes to disk before the player opens the file by its path.
    out.close();

    // The unchanged stream played through the same engine, so that the header's gain is the only
    // difference between the two captures.
    const std::vector<float> reference = floats(played(plain, GainMode::Off));
    ASSERT_FALSE(reference.empty());
    // The tone was made without gain tags, so Album has nothing of its own to add and both modes
    // must give the same -6 dB.
    for (GainMode mode : {GainMode::Off, GainMode::Album}) {
        const std::vector<float> samples = floats(played(quieter, mode));
        ASSERT_EQ(samples.size(), reference.size());
        // Sums of squares over equally many samples, so their ratio is the ratio of the mean
        // powers.
        double sumIn = 0, sumOut = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            sumIn += double(reference[i]) * reference[i];
            sumOut += double(samples[i]) * samples[i];
        }
        // Power takes 10 * log10: -6 dB is a ratio of about 0.251. An ignored header gain would
        // give 0 here, and one applied twice -12.
        EXPECT_NEAR(10 * std::log10(sumOut / sumIn), -6.0, 0.05);
    }
}

} // namespace
