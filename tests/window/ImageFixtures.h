#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <string>

// A 6 x 4 picture of one colour (0x3366cc) in the format of the file name's extension, made
// with the ffmpeg tool so that making it loads nothing into this process. Empty on failure.
QByteArray ffmpegPicture(const QString& folder, const QString& extension,
                         const QString& size = QStringLiteral("6x4"));

// The image format plugins loaded into this process, by file name ("libqjpeg.so").
QSet<QString> loadedImagePlugins();

// Those loaded since, less the allowed ones, sorted and separated by spaces.
std::string imagePluginsLoadedSince(const QSet<QString>& before, const QSet<QString>& allowed = {});
