#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// What the player makes of a file from its name alone: the extensions of the formats it plays,
// of pictures, album documents, CUE sheets and lyrics files, and the names of folder covers.
// Every part that asks "is this audio, a picture, a document?" asks here.

enum class FileKind { Other, Audio, Image, Document, CueSheet, Lyrics };

// How an extension is compared: exactly as written (the entries of a dropped folder, the
// document a drop opens), or lower-cased first (a file dropped or opened by itself).
enum class LetterCase { Exact, Any };

namespace FileKinds {
// Album documents: "Live.album".
inline const QString DocumentExtension = QStringLiteral("album");
inline constexpr const char* DocumentMimeType = "application/x-platterly-album";
inline const QString CueSheetExtension = QStringLiteral("cue");
inline const QString LyricsExtension = QStringLiteral("lrc");

// Lower-case audio extensions, in their order.
const QStringList& audioExtensions();
// Lower-case picture extensions, in their order.
const QStringList& imageExtensions();

// The text after the last dot of the last component; empty without a dot (and then it matches
// no kind).
QStringView extension(QStringView path);

// The kind the extension of path (or of a bare file name) says.
FileKind kindOf(QStringView path, LetterCase letters);

// A picture beside the tracks that stands for their cover: "cover", "folder", "front" or
// "album", then ".jpg", ".jpeg" or ".png", in any case ("Folder.JPG"). path may be a whole
// path or a file name.
bool isFolderCoverName(QStringView path);
} // namespace FileKinds
