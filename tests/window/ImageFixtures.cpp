/*
 * Gives the image tests their sample pictures and a way to see which Qt image plugins a step
 * loads. Pictures are made by a separate ffmpeg process and read back as bytes. For plugins, a
 * caller takes a snapshot with loadedImagePlugins(), runs the step, and passes the snapshot to
 * imagePluginsLoadedSince(), which takes a second one and subtracts.
 */
#include "ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

QByteArray ffmpegPicture(const QString& folder, const QString& extension, const QString& size)
{
    const QString path = QDir(folder).filePath(QStringLiteral("picture.") + extension);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("color=c=0x3366cc:s=") + size,
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-update"),
                  QStringLiteral("1"), path});
    // waitForFinished() is also false when ffmpeg could not be started, so a missing tool ends
    // here with empty data too.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QSet<QString> loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QSet<QString> plugins;
    if (!maps.open(QIODevice::ReadOnly))
        return plugins;
    // A library is usually mapped in several pieces, one line each; the set reduces them to one
    // name.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf("/imageformats/");
        if (at >= 0)
            plugins.insert(QString::fromLocal8Bit(line.mid(at + 14)));
    }
    return plugins;
}

std::string imagePluginsLoadedSince(const QSet<QString>& before, const QSet<QString>& allowed)
{
    QStringList names = (loadedImagePlugins() - before - allowed).values();
    names.sort();
    return names.join(u' ').toStdString();
}
