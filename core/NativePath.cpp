#include "core/NativePath.h"

#include <algorithm>

namespace {
constexpr char16_t EscapeBase = 0xDC80; // lone low surrogates stand for the bytes 0x80..0xFF

// Length of the valid UTF-8 sequence starting at p, or 0 when it is not valid; its character
// goes to code.
int validSequence(const unsigned char* p, qsizetype left, char32_t* code)
{
    const unsigned char c = p[0];
    int length;
    char32_t min;
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0)
        length = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        length = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        length = 4, min = 0x10000;
    else
        return 0;
    if (left < length)
        return 0;
    char32_t value = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}
} // namespace

QString pathFromNative(const QByteArray& bytes)
{
    // Most names are plain ASCII: one conversion instead of one per character.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        const int length = validSequence(p + i, size - i, &code);
        if (length == 0) {
            out.append(QChar(char16_t(EscapeBase + (p[i] - 0x80))));
            ++i;
            continue;
        }
        // Not through QString::fromUtf8, which drops a U+FEFF it takes for a byte order mark.
        if (QChar::requiresSurrogates(code)) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(char16_t(code)));
        }
        i += length;
    }
    return out;
}

QByteArray nativePath(const QString& path)
{
    // Without escaped bytes the string is plain UTF-8 text.
    if (!hasUndecodableBytes(path))
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t u = path.at(i).unicode();
        if (u >= EscapeBase && u <= 0xDCFF) {
            out.append(char(u - EscapeBase + 0x80));
            ++i;
            continue;
        }
        // A pair is taken whole, or its low half could pass for an escape: U+1F480 is D83D DC80.
        const qsizetype length = QChar::isHighSurrogate(u) && i + 1 < size ? 2 : 1;
        out.append(path.mid(i, length).toUtf8());
        i += length;
    }
    return out;
}

bool hasUndecodableBytes(const QString& path)
{
    // A low surrogate after a high one is half of a character (U+1F4BF is D83D DCBF): only a
    // lone one is an escape.
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = path.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < size && path.at(i + 1).isLowSurrogate())
            ++i;
        else if (u >= EscapeBase && u <= 0xDCFF)
            return true;
    }
    return false;
}

QString readablePath(const QString& path)
{
    if (!hasUndecodableBytes(path))
        return path;
    QString out = path;
    const qsizetype size = out.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = out.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < size && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (u >= EscapeBase && u <= 0xDCFF)
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}
