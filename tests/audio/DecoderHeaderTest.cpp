// Damaged headers that the decoder must refuse at opening instead of working on them.
#include "audio/pcm/Decoder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A stereo 8-bit PCM WAV file of 160 frames at the rate given.
QByteArray wavAt(quint32 rate)
{
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // 0x80 is the midpoint of unsigned 8-bit PCM, so these 320 bytes are silence: 160 frames of
    // two one-byte samples.
    const QByteArray samples(320, char(0x80));
    // A frame is two channels of one byte, hence the byte rate of rate * 2; even 1177362240
    // doubles to 2354724480, which still fits in 32 bits.
    QByteArray fmt = le16(1) + le16(2) + le32(rate) + le32(rate * 2) + le16(2) + le16(8);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(quint32(fmt.size())) + fmt + "data" +
                      le32(quint32(samples.size())) + samples;
    // The RIFF size leaves out its own tag and size field: 4 + 24 + 8 + 320 = 356 here.
    return "RIFF" + le32(quint32(body.size())) + body;
}

} // namespace

TEST(DecoderHeader, ASampleRateBeyondAnyRecordingIsRefused)
{
    QTemporaryDir dir;
    // The limit is pinned from both sides: 768000 still opens, 768001 does not.
    struct Case {
        quint32 rate;
        bool opens;
    } cases[] = {{44100, true}, {768000, true}, {1177362240, false}, {768001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const QString path = dir.filePath(QStringLiteral("t%1.wav").arg(c.rate));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wavAt(c.rate));
        // Closing flushes QFile's buffer, so the decoder finds the whole file on disk.
        file.close();
        auto opened = Decoder::open(path);
        EXPECT_EQ(bool(opened), c.opens);
    }
}
