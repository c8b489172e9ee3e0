#include "core/NativePath.h"
#include "documents/AlbumDocumentForms.h"

namespace {
const QString PathBytesKey = QStringLiteral("path-bytes");
const QString Utf16Suffix = QStringLiteral("-utf16");

// One character the XML form cannot carry: a control other than tab, line feed and carriage
// return, U+FFFE, U+FFFF, or half of a surrogate pair standing alone.
bool uncarriable(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF ||
           QChar::isSurrogate(u);
}

QString fromUtf16BigEndian(const QByteArray& bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char16_t(quint8(bytes[2 * i]) << 8 | quint8(bytes[2 * i + 1]));
    return text;
}
} // namespace

namespace albumdoc {

QString readableForm(QStringView text)
{
    QString out = text.toString();
    const qsizetype size = out.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = out.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < size && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (uncarriable(u))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

std::pair<QString, QByteArray> exactForm(const QString& key, const QString& value)
{
    if (key == TrackKey::Path)
        return {PathBytesKey, nativePath(value)};
    QByteArray bytes(value.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value.at(i).unicode();
        bytes[2 * i] = char(u >> 8);
        bytes[2 * i + 1] = char(u & 0xFF);
    }
    return {key + Utf16Suffix, bytes};
}

bool isExactFormName(QStringView key)
{
    return key == PathBytesKey || key.endsWith(Utf16Suffix);
}

void applyExactForms(TrackRecord* record, const QList<std::pair<QString, QByteArray>>& data)
{
    // These names are the exact forms' own: a text under one would not come back as itself.
    record->removeIf([](const auto& entry) { return isExactFormName(entry.key()); });
    for (const auto& [name, bytes] : data) {
        QString key;
        QString value;
        if (name == PathBytesKey) {
            key = TrackKey::Path;
            value = pathFromNative(bytes);
        } else if (name.endsWith(Utf16Suffix) && bytes.size() % 2 == 0) {
            key = name.chopped(Utf16Suffix.size());
            value = fromUtf16BigEndian(bytes);
            // A path is kept by its bytes, which any code units would not give back.
            if (key == TrackKey::Path || isExactFormName(key))
                continue;
        } else {
            continue;
        }
        // Only while the text beside it is the one this form was written with: a program that
        // changed the text and kept the data has the last word.
        const auto text = record->constFind(key);
        if (text == record->cend() || *text == readableForm(value))
            record->insert(key, value);
    }
}

} // namespace albumdoc
