#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

// Qt chooses a reader for image data by asking every image format plugin whether it can read
// it, which loads all of them and the libraries behind them (TIFF, WebP, MNG, JPEG, colour
// management: well over a megabyte resident for the rest of the run), even for a PNG and even
// when the format is named; a writer asks them all for any format. These read with the format
// named and the asking turned off, so that at most the one plugin of that format loads, and
// write PNG without a plugin.

#include <QList>
#include <utility>

// "png", "jpeg", "gif", "bmp", "webp" or "tiff" when the data begins like one; empty otherwise.
QByteArray imageFormatOf(QByteArrayView bytes);

// Every format Qt reads. Formats that imageFormatOf() does not know, and data that does not
// decode as the format it begins like, go through Qt's detection. Null when nothing reads it.
// A picture larger than maxSide on a side is scaled down to it, keeping its aspect (0: never).
QImage decodeImage(const QByteArray& bytes, int maxSide = 0);

// Data read as this format only: null when it is not of that format.
QImage decodeImageAs(const QByteArray& bytes, const char* format);

// A file read as this format only: null, without any further probing, when it is missing or
// is not of that format.
QImage readImageFile(const QString& path, const char* format);

// The image as PNG (8 bits a channel, alpha kept when it has any), with these uncompressed
// text chunks right after the header. Empty for a null image.
QByteArray encodePng(const QImage& image,
                     const QList<std::pair<QByteArray, QByteArray>>& texts = {});

// The uncompressed text chunks (tEXt) that stand before the image data of a PNG, where
// encodePng() puts them: read without decoding the picture. Empty for anything else.
QList<std::pair<QByteArray, QByteArray>> pngTexts(QByteArrayView png);
