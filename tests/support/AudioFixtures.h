#pragma once

#include <QMap>
#include <QString>

// Small audio files made at test time with the ffmpeg tool: a sine tone of a given length,
// tagged when tags are given. The container and codec follow the file name's extension:
// .wav (16-bit PCM), .aif/.aiff (16-bit PCM), .mp3 (LAME with its gapless header),
// .m4a/.mp4 (AAC), .flac, .ogg/.oga (Vorbis), .opus (Opus in Ogg; give it a 48 kHz rate for
// exact lengths, since Opus always decodes at 48 kHz), .wv (WavPack). Uppercase extensions work
// too. ALAC in an .m4a: name the codec in extraArguments ("-c:a", "alac").
struct ToneSpec {
    double seconds = 1.0;
    int sampleRate = 44100;
    int channels = 2;
    double frequency = 440.0;
    QMap<QString, QString> tags; // ffmpeg metadata keys: "title", "artist", "album"
    QString coverImage;          // a PNG or JPEG to embed as artwork (mp3, m4a), if any
    QStringList extraArguments;  // passed to ffmpeg before the output path
};

// Writes the file at path; returns false (with ffmpeg's output in *error) when ffmpeg fails.
bool makeTone(const QString& path, const ToneSpec& spec = {}, QString* error = nullptr);

// A small solid-colour picture for artwork, written as PNG or JPEG by its extension.
bool makePicture(const QString& path, int size = 64, unsigned rgb = 0x3366cc);
