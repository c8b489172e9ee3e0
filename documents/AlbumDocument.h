#pragma once

#include "core/TrackRecord.h"

#include <QByteArray>
#include <QString>

// The album document: an XML property list holding one array of dictionaries of strings,
// one dictionary per track in album order. Written in the XML form only; read in the XML and
// the binary form. Only the tracks are in the file: the cover travels as the file's icon.
// A value that XML cannot carry (a path's undecodable bytes, a control character, a lone
// surrogate) is stored as readable text with a data entry beside it that gives it exactly
// ("path-bytes", "KEY-utf16"; see AlbumDocumentForms.h), which reading puts back.

// Why a document could not be read or written. The reason is a plain English sentence marked
// for translation (look it up through the Localizer), "%1" standing for the name of the file it
// is about: the document's, or the track's when one is named. The cause, also marked, says
// what exactly is wrong where there is more to say; the detail, when there is one, is the
// system's or the reader's own word on it and is shown as it stands.
struct DocumentFailure {
    const char* reason = nullptr; // null: no failure
    const char* cause = nullptr;
    QString detail;
    QString track; // the path of the track the failure is about, if it is about one

    explicit operator bool() const { return reason != nullptr; }
};

struct DocumentContent {
    TrackRecords records;
    DocumentFailure failure; // set when the file is not an album document; records are empty
};

// Reading keeps the array's dictionaries that have a "path" string, in file order, with their
// string entries as stored and the exact forms put back; other elements, and other entries,
// are left out.
// Anything that is not such a property list (missing, empty, truncated, not a property list,
// another root, a document type with declarations of its own, nesting deeper than the format
// has) fails as a whole. The content of a file is read within a fixed size limit.
DocumentContent readAlbumDocument(const QString& path);
DocumentContent parseAlbumDocument(const QByteArray& bytes);

// The XML form of the records. Fails, writing nothing, only when a key holds text that an XML
// property list cannot carry (the player's own keys never do).
QByteArray encodeAlbumDocument(const TrackRecords& records, DocumentFailure* failure);

// Encodes and writes the document atomically: either the whole new content is at the path
// afterwards, or the file there is as it was.
DocumentFailure writeAlbumDocument(const QString& path, const TrackRecords& records);

// Largest file that reading accepts.
inline constexpr qint64 MaxDocumentSize = 64 * 1024 * 1024;
