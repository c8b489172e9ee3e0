// Which decoder takes a file: MPEG audio goes to libmpg123, everything else (and MPEG-looking
// files it refuses) to FFmpeg, and every file that played before still plays to its end.
#include "audio/mpg123/Mpg123Decoder.h"
#include "audio/pcm/Decoder.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

enum class Taker { Mpg123, Ffmpeg, Nobody };

struct Decoded {
    Taker taker = Taker::Nobody;
    PcmFormat format;
    qint64 frames = 0;
    bool ended = false; // reached End rather than Failed
};

Decoded decodeWhole(const QString& path)
{
    Decoded d;
    auto opened = Decoder::open(path);
    if (!opened)
        return d;
    std::unique_ptr<Decoder> decoder = opened.take();
    d.taker = dynamic_cast<Mpg123Decoder*>(decoder.get()) ? Taker::Mpg123 : Taker::Ffmpeg;
    d.format = decoder->sourceFormat();
    if (!decoder->setOutputFormat(d.format))
        return d;
    std::vector<std::uint8_t> pcm;
    Decoder::Step step;
    while ((step = decoder->next(pcm)) == Decoder::Step::Pcm)
        d.frames += qint64(pcm.size()) / d.format.bytesPerFrame();
    d.ended = step == Decoder::Step::End;
    return d;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(DecoderChoice, EachFileGoesToTheDecoderThatPlaysIt)
{
    QTemporaryDir dir;
    auto tone = [&](const QString& name, double seconds, int rate, int channels,
                    QStringList extra = {}) {
        ToneSpec spec;
        spec.seconds = seconds;
        spec.sampleRate = rate;
        spec.channels = channels;
        spec.extraArguments = extra;
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(makeTone(path, spec, &error)) << error.toStdString();
        return path;
    };
    const QString mp3 = tone(QStringLiteral("tone.mp3"), 0.5, 44100, 2);
    const QString layer2 = tone(QStringLiteral("tone.mp2"), 0.5, 48000, 2,
                                {QStringLiteral("-c:a"), QStringLiteral("mp2")});
    // ADTS AAC behind an ID3v2 tag starts as an MP3 does; libmpg123 refuses it.
    const QString adts =
        tone(QStringLiteral("tagged.aac"), 0.5, 44100, 2,
             {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"),
              QStringLiteral("adts"), QStringLiteral("-write_id3v2"), QStringLiteral("1")});
    const QString wavNamedMp3 = dir.filePath(QStringLiteral("really-a-wav.mp3"));
    ASSERT_TRUE(writeAll(wavNamedMp3, readAll(tone(QStringLiteral("tone.wav"), 0.5, 44100, 2))));
    // Two MP3 streams one after the other, the second at another rate and channel count: the
    // track keeps the first's format throughout. Only the first stream's delay and padding are
    // trimmed; the second's, and its header frame, play as a few frames of silence.
    const QString joined = dir.filePath(QStringLiteral("joined.mp3"));
    ASSERT_TRUE(
        writeAll(joined, readAll(mp3) + readAll(tone(QStringLiteral("mono.mp3"), 0.5, 22050, 1))));
    const QString text = dir.filePath(QStringLiteral("text.mp3"));
    ASSERT_TRUE(writeAll(text, QByteArray("ID3 is not enough to be audio\n").repeated(40)));

    // clang-format off
    struct Case {
        QString path;
        Taker taker;
        int rate;
        int channels;
        qint64 minFrames;
        qint64 maxFrames;
    } cases[] = {
        {.path = mp3, .taker = Taker::Mpg123, .rate = 44100, .channels = 2, .minFrames = 22050,
         .maxFrames = 22050},
        {.path = layer2, .taker = Taker::Mpg123, .rate = 48000, .channels = 2, .minFrames = 24000,
         .maxFrames = 24000 + 2 * 1152},
        {.path = adts, .taker = Taker::Ffmpeg, .rate = 44100, .channels = 2, .minFrames = 22050,
         .maxFrames = 22050 + 2 * 1024},
        {.path = wavNamedMp3, .taker = Taker::Ffmpeg, .rate = 44100, .channels = 2,
         .minFrames = 22050, .maxFrames = 22050},
        {.path = joined, .taker = Taker::Mpg123, .rate = 44100, .channels = 2,
         .minFrames = 44100 - 1152, .maxFrames = 44100 + 5 * 1152},
        {.path = text, .taker = Taker::Nobody, .rate = 0, .channels = 0, .minFrames = 0,
         .maxFrames = 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Decoded d = decodeWhole(c.path);
        EXPECT_EQ(d.taker, c.taker);
        if (c.taker == Taker::Nobody)
            continue;
        EXPECT_EQ(d.format.rate, c.rate);
        EXPECT_EQ(d.format.channels, c.channels);
        EXPECT_TRUE(d.ended);
        EXPECT_GE(d.frames, c.minFrames);
        EXPECT_LE(d.frames, c.maxFrames);
    }
}
