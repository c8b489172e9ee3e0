/*
 * Turns a tone description into one ffmpeg command line, runs it as a child process and reports
 * whether it worked; it also paints plain square pictures with QImage. The order of the arguments
 * carries meaning, because ffmpeg applies options to the next file named: inputs come first, then
 * stream maps, tags, codec options and extra arguments, with the output path last. A picture can
 * serve as a tone's cover, so it has to be on disk before the tone is made.
 */
#include "support/AudioFixtures.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>

namespace {
// An extension outside these cases gives an empty list, which leaves codec and container for
// ffmpeg to pick from the output name.
QStringList codecArguments(const QString& extension)
{
    const QString ext = extension.toLower();
    if (ext == u"wav")
        return {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-f"),
                QStringLiteral("wav")};
    // AIFF holds big-endian samples, unlike WAV. The ffmpeg muxer writes ID3v2 tags into AIFF only
    // when asked, so without that option most tags would be lost.
    if (ext == u"aif" || ext == u"aiff")
        return {QStringLiteral("-c:a"), QStringLiteral("pcm_s16be"), QStringLiteral("-write_id3v2"),
                QStringLiteral("1"),    QStringLiteral("-f"),        QStringLiteral("aiff")};
    if (ext == u"mp3")
        return {QStringLiteral("-c:a"),
                QStringLiteral("libmp3lame"),
                QStringLiteral("-b:a"),
                QStringLiteral("128k"),
                QStringLiteral("-id3v2_version"),
                QStringLiteral("3"),
                QStringLiteral("-f"),
                QStringLiteral("mp3")};
    if (ext == u"flac")
        return {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-f"),
                QStringLiteral("flac")};
    if (ext == u"ogg" || ext == u"oga")
        return {QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"),
                QStringLiteral("4"),    QStringLiteral("-f"),        QStringLiteral("ogg")};
    if (ext == u"opus")
        return {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
                QStringLiteral("96k"),  QStringLiteral("-f"),      QStringLiteral("ogg")};
    if (ext == u"wv")
        return {QStringLiteral("-c:a"), QStringLiteral("wavpack"), QStringLiteral("-f"),
                QStringLiteral("wv")};
    if (ext == u"m4a" || ext == u"mp4")
        return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                QStringLiteral("128k"), QStringLiteral("-f"),  QStringLiteral("ipod")};
    return {};
}
} // namespace

bool makeTone(const QString& path, const ToneSpec& spec, QString* error)
{
    const QString ext = QFileInfo(path).suffix();
    // With -nostdin ffmpeg cannot ask before overwriting, so -y is needed to replace an earlier
    // file. The default spec gives "sine=frequency=440:sample_rate=44100:duration=1".
    QStringList args{QStringLiteral("-nostdin"),
                     QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                         .arg(spec.frequency)
                         .arg(spec.sampleRate)
                         .arg(spec.seconds)};
    // The cover becomes the second input, so its picture stream is 1:v while the tone stays 0:a.
    const bool withCover = !spec.coverImage.isEmpty();
    if (withCover)
        args << QStringLiteral("-i") << spec.coverImage;
    args << QStringLiteral("-map") << QStringLiteral("0:a");
    if (withCover) {
        args << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-c:v")
             << (spec.coverImage.endsWith(u".png", Qt::CaseInsensitive) ? QStringLiteral("png")
                                                                        : QStringLiteral("mjpeg"))
             << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic");
    }
    args << QStringLiteral("-ac") << QString::number(spec.channels);
    for (auto it = spec.tags.cbegin(); it != spec.tags.cend(); ++it)
        args << QStringLiteral("-metadata") << it.key() + u'=' + it.value();
    // Extra arguments follow the codec's own because ffmpeg takes the last value of a repeated
    // option: "-c:a alac" here overrides the "-c:a aac" chosen for .m4a.
    args << codecArguments(ext) << spec.extraArguments << path;

    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // The wait also returns false when ffmpeg cannot be started or runs longer than 60 seconds.
    // The exit status is checked before the code, since a crashed process has no meaningful exit
    // code.
    const bool ok = ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
                    ffmpeg.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(ffmpeg.readAll());
    return ok;
}

bool makePicture(const QString& path, int size, unsigned rgb)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    return image.save(path);
}
