// FFmpeg reads only the containers and codecs the player plays, only local files, and only the
// audio stream: anything else is refused at opening, with what it is named in the reason.
#include "audio/pcm/Decoder.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString tone(const QTemporaryDir& dir, const QString& name, ToneSpec spec = {})
{
    // Overrides whatever length the caller set, so each tone is 0.2 s: 9600 frames at 48000 Hz.
    spec.seconds = 0.2;
    const QString path = dir.filePath(name);
    QString error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(makeTone(path, spec, &error)) << error.toStdString();
    return path;
}

QString renamed(const QString& from, const QString& to)
{
    // QFile::rename does not overwrite, so an existing target has to go first.
    QFile::remove(to);
    EXPECT_TRUE(QFile::rename(from, to));
    return to;
}

// An 8×8 red JPEG XL image.
const unsigned char jpegXl[] = {
    0xff, 0x0a, 0x41, 0x06, 0x00, 0x12, 0x88, 0x02, 0x00, 0xd4, 0x00, 0x5d, 0xe5, 0x12, 0x00, 0x00,
    0x15, 0x2a, 0xa3, 0x8c, 0x1b, 0xbc, 0x9c, 0xeb, 0xf9, 0xf2, 0x43, 0x87, 0xc5, 0xb4, 0x8d, 0xeb,
    0x0c, 0x6d, 0xb5, 0x6d, 0x61, 0x49, 0xa2, 0xc8, 0x38, 0x36, 0x49, 0x27, 0x70, 0x48, 0x12, 0x8b,
    0xc0, 0xc6, 0x05, 0x78, 0x03, 0x03, 0x80, 0x31, 0x73, 0xd6, 0x00, 0x0f, 0x94, 0xa8, 0x92, 0x04};

} // namespace

TEST(FfmpegAllowList, FilesOfOtherKindsAreRefusedWithTheirKindNamed)
{
    QTemporaryDir dir;
    const QString jxl = dir.filePath(QStringLiteral("cover.flac"));
    ASSERT_TRUE(writeAll(jxl, QByteArray(reinterpret_cast<const char*>(jpegXl), sizeof jpegXl)));
    // FLAC, a codec that plays, in a container that does not.
    ToneSpec flacCodec;
    flacCodec.extraArguments = {QStringLiteral("-c:a"), QStringLiteral("flac")};
    // Written as .mka so that the file really is Matroska, then given a name that suggests Ogg.
    // The refusal has to come from the content, not the extension.
    const QString matroska = renamed(tone(dir, QStringLiteral("tone.mka"), flacCodec),
                                     dir.filePath(QStringLiteral("m.ogg")));
    // A container that plays, with a codec that does not.
    ToneSpec yamaha;
    yamaha.extraArguments = {QStringLiteral("-c:a"), QStringLiteral("adpcm_yamaha")};
    const QString adpcm = tone(dir, QStringLiteral("yamaha.wav"), yamaha);

    struct Case {
        QString path;
        const char* reason;
    } cases[] = {
        {jxl, "jpegxl_pipe is not a format the player plays"},
        {matroska, "matroska,webm is not a format the player plays"},
        {adpcm, "adpcm_yamaha is not a codec the player plays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto opened = Decoder::open(c.path);
        // Stops the test here on an unexpected success, since the next line reads the error.
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().reason.toStdString(), c.reason);
    }
}

// The playlist names one segment beside it and one on a local port. Opening it must fail, and two
// independent observers check that neither segment was touched: inotify for the file, a listening
// socket for the URL.
TEST(FfmpegAllowList, APlaylistNamedAsAudioOpensNothingElse)
{
    QTemporaryDir dir;
    tone(dir, QStringLiteral("segment.wav"));
    // A port that would take the playlist's remote segment: a connection attempt completes in
    // the kernel's queue whether or not it is accepted.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    // The port stays zero from the initialiser, so bind picks a free one. getsockname below reads
    // it back for the URL.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QByteArray url =
        "http://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port)) + "/segment.wav";
    const QString playlist = dir.filePath(QStringLiteral("stream.m4a"));
    ASSERT_TRUE(writeAll(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                   "#EXTINF:0.2,\nsegment.wav\n#EXTINF:0.2,\n" +
                                       url + "\n#EXT-X-ENDLIST\n"));

    // The watch starts only after the segment and the playlist are written, otherwise their own
    // creation would be recorded as opens. It is non-blocking so that the read loop below ends
    // when the queue is empty instead of hanging.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN), 0);

    auto opened = Decoder::open(playlist);
    EXPECT_FALSE(opened);

    QStringList openedNames;
    // The buffer is read in place through inotify_event pointers, so it needs that type's
    // alignment.
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // An event on the directory itself carries no name and has a length of zero.
            if (event->len > 0)
                openedNames << QString::fromLocal8Bit(event->name);
            // Records vary in size: a fixed header, then len bytes of name including its padding.
            // One read can return several of them.
            at += sizeof(inotify_event) + event->len;
        }
    }
    EXPECT_FALSE(openedNames.contains(QStringLiteral("segment.wav")))
        << openedNames.join(u' ').toStdString();
    // The listener is non-blocking, so accept fails at once when no connection is queued. A
    // descriptor of zero or more would mean something had connected.
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the playlist's URL was fetched";
    ::close(watch);
    ::close(listener);
}

// An embedded picture shows up as an extra stream in the file. These cases pair PNG and JPEG
// covers with both containers and check that the audio still decodes to its full length.
TEST(FfmpegAllowList, CoverArtBesideTheAudioDoesNotStopItPlaying)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("cover.png"));
    const QString jpeg = dir.filePath(QStringLiteral("cover.jpg"));
    ASSERT_TRUE(makePicture(png));
    ASSERT_TRUE(makePicture(jpeg));
    struct Case {
        const char* name;
        QString cover;
    } cases[] = {
        {"art.m4a", png}, {"art-jpeg.m4a", jpeg}, {"art.flac", png}, {"art-jpeg.flac", jpeg}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToneSpec spec;
        spec.sampleRate = 48000;
        spec.coverImage = c.cover;
        auto opened = Decoder::open(tone(dir, QString::fromLatin1(c.name), spec));
        ASSERT_TRUE(opened) << opened.error().toString().toStdString();
        std::unique_ptr<Decoder> decoder = opened.take();
        // Asking for the source's own format lets the byte counts below be divided by the source's
        // frame size.
        ASSERT_TRUE(decoder->setOutputFormat(decoder->sourceFormat()));
        std::vector<std::uint8_t> pcm;
        qint64 frames = 0;
        Decoder::Step step;
        // Any step other than Pcm ends the loop and is kept, so the check after it can tell a
        // proper end from a failure.
        while ((step = decoder->next(pcm)) == Decoder::Step::Pcm)
            frames += qint64(pcm.size()) / decoder->sourceFormat().bytesPerFrame();
        EXPECT_EQ(step, Decoder::Step::End);
        // 0.2 s × 48000 Hz = 9600. AAC codes 1024 samples at a time and 9600 / 1024 = 9.375, so
        // for the m4a files the count holds only if the encoder's extra samples are trimmed.
        EXPECT_EQ(frames, 9600);
    }
}
