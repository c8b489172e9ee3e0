#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// Tagged audio files for the drop tests. The audio comes from one short tone per format made
// once with ffmpeg; tags are written with TagLib, so that a test states exactly which frames,
// in which order and encoding, a file holds. Paths are lossless (core/NativePath.h) and may
// hold bytes that are not valid UTF-8.

enum class TextEncoding { Latin1, Utf16, Utf8 };

struct Id3Spec {
    QList<std::pair<QByteArray, QString>> frames; // text frames in order: {"TIT2", "Title"}
    QList<QByteArray> pictures;                   // APIC frames in order, after the text frames
    TextEncoding encoding = TextEncoding::Utf8;
    int version = 4; // 3 or 4; version 3 stores UTF-8 text as UTF-16
};

struct Id3v1Spec {
    QString title, artist, album;
};

// An MP3 tone with the given ID3v2 tag (none when empty) and ID3v1 tag.
bool writeMp3(const QString& path, const Id3Spec& v2, const std::optional<Id3v1Spec>& v1 = {});
// A WAV tone with RIFF INFO items {"INAM", ...} and an ID3 chunk (none when empty).
bool writeWav(const QString& path, const QList<std::pair<QByteArray, QString>>& info,
              const Id3Spec& id3);
// An AIFF tone with an ID3 chunk.
bool writeAiff(const QString& path, const Id3Spec& id3);

// Fields of a Vorbis comment or an APE tag, in order: {"TITLE", "Title"}; a name may repeat.
using TagFields = QList<std::pair<QByteArray, QString>>;
// A FLAC, Ogg Vorbis (.ogg, .oga) or Opus tone, by the extension, with a Vorbis comment of
// these fields and pictures (METADATA_BLOCK_PICTURE); for FLAC, blockPictures go into picture
// blocks of their own.
bool writeXiph(const QString& path, const TagFields& fields, const QList<QByteArray>& pictures,
               const QList<QByteArray>& blockPictures = {});
// A WavPack tone (.wv) with an APE tag of these text items and the cover as the binary item
// "Cover Art (Front)"; for .ape, a Monkey's Audio header with no audio behind it (FFmpeg has no
// encoder for it), which is all the tag reader looks at.
bool writeApe(const QString& path, const TagFields& items, const QByteArray& cover = {});

// The bytes of a one-colour PNG of the given size.
QByteArray pngData(unsigned rgb, int size = 16);
// The colour at the centre of an image, or 0 for a null image.
unsigned centreColour(const class QImage& image);

// Byte-exact file access for lossless paths; parents are created as needed.
bool writeBytes(const QString& path, const QByteArray& data);
QByteArray readBytes(const QString& path);
bool makeFolder(const QString& path);
bool makeLink(const QString& target, const QString& link);
// Removes the folder and everything under it, also names Qt's own classes cannot encode.
void removeAll(const QString& path);
