#pragma once

// The parts of the album document's reading and writing, one file per form; what they share.
#include "documents/AlbumDocument.h"

#include <QList>
#include <QtGlobal>
#include <memory>
#include <plist/plist.h>
#include <utility>

namespace albumdoc {

// What the user is told: plain sentences marked for translation, "%1" the name of the file.
inline constexpr const char* NotFound =
    QT_TRANSLATE_NOOP("Platterly", "The file “%1” does not exist.");
inline constexpr const char* NotReadable =
    QT_TRANSLATE_NOOP("Platterly", "The file “%1” could not be read.");
inline constexpr const char* Empty = QT_TRANSLATE_NOOP("Platterly", "The file “%1” is empty.");
inline constexpr const char* TooLarge =
    QT_TRANSLATE_NOOP("Platterly", "The file “%1” is too large to be an album document.");
inline constexpr const char* Damaged =
    QT_TRANSLATE_NOOP("Platterly", "The file “%1” is not an album document, or it is damaged.");
inline constexpr const char* NotWritten =
    QT_TRANSLATE_NOOP("Platterly", "The file “%1” could not be written.");
inline constexpr const char* Unstorable = QT_TRANSLATE_NOOP(
    "Platterly", "The track “%1” has a name or a tag that an album document cannot store.");

// What exactly is wrong, for the alert's details: sentences marked for translation.
inline constexpr const char* NotPropertyList =
    QT_TRANSLATE_NOOP("Platterly", "The file is not a property list, or it is damaged.");
inline constexpr const char* NotUtf8 =
    QT_TRANSLATE_NOOP("Platterly", "The file holds text that is not valid UTF-8.");
inline constexpr const char* OwnDeclarations = QT_TRANSLATE_NOOP(
    "Platterly", "The file declares a document type of its own, which album documents never do.");
inline constexpr const char* NotAnArray =
    QT_TRANSLATE_NOOP("Platterly", "The property list does not hold a list of tracks.");
inline constexpr const char* TooDeep = QT_TRANSLATE_NOOP(
    "Platterly", "The property list is nested more deeply than an album document is.");
inline constexpr const char* ControlCharacter = QT_TRANSLATE_NOOP(
    "Platterly", "A track holds a control character, which an album document cannot store.");

inline DocumentContent failed(const char* reason, const QString& detail = {})
{
    return {{}, {reason, nullptr, detail, {}}};
}

// Not an album document: the cause, and the reader's own words when it has any.
inline DocumentContent damaged(const char* cause, const QString& detail = {})
{
    return {{}, {Damaged, cause, detail, {}}};
}

// UTF-8 text as it stands: QString::fromUtf8 drops a U+FEFF at the start, taking it for a byte
// order mark, where in a tag or a name it is a character.
inline QString utf8Text(QByteArrayView bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    return text;
}

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// AlbumDocumentXml.cpp: the XML form, by a direct scan where it can and a general reader else.
DocumentContent parseXml(const QByteArray& bytes);
// AlbumDocumentBinary.cpp: the binary form, checked before libplist reads it.
DocumentContent parseBinary(const QByteArray& bytes);

// AlbumDocumentExact.cpp: text that an XML property list cannot carry (a path's undecodable
// bytes, control characters, lone surrogates) is stored twice: as readable text, each such
// character a U+FFFD, and exactly, as data beside it under another key: "path-bytes" holds a
// path's bytes, "KEY-utf16" any other value's UTF-16 code units, big-endian.
QString readableForm(QStringView text);
// The key and the data of the exact form of a value.
std::pair<QString, QByteArray> exactForm(const QString& key, const QString& value);
// Puts back the values that a dictionary's data entries (key, bytes) give exactly; texts under
// the exact forms' own names are left out.
void applyExactForms(TrackRecord* record, const QList<std::pair<QString, QByteArray>>& data);

// AlbumDocumentWriter.cpp: the XML form of the records, as libplist writes it.
struct XmlDeleter {
    void operator()(char* xml) const { plist_to_xml_free(xml); }
};

// The XML form as libplist writes it, in libplist's own buffer, so a save copies it nowhere.
struct XmlText {
    std::unique_ptr<char, XmlDeleter> data;
    uint32_t size = 0;
};
XmlText encodeXml(const TrackRecords& records, DocumentFailure* failure);
// The writer leaves carriage returns raw, and XML readers turn them into line feeds; as a
// reference one survives. The writer's own line ends are line feeds alone.
bool needsCarriageReturns(const XmlText& xml);
QByteArray withCarriageReturns(const XmlText& xml);

} // namespace albumdoc
