#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

// A file name for audio bytes: the extension that its content claims, so that mutations of a
// fixture keep their format, and, for content that claims none, each extension in turn.
inline QString audioName(const std::uint8_t* data, std::size_t size)
{
    auto at = [&](std::size_t offset, const char* magic) {
        const std::size_t length = std::strlen(magic);
        return size >= offset + length && std::memcmp(data + offset, magic, length) == 0;
    };
    if (at(0, "RIFF"))
        return QStringLiteral("input.wav");
    if (at(0, "FORM"))
        return QStringLiteral("input.aiff");
    if (at(4, "ftyp"))
        return QStringLiteral("input.m4a");
    if (at(0, "ID3") || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0))
        return QStringLiteral("input.mp3");
    if (at(0, "fLaC"))
        return QStringLiteral("input.flac");
    if (at(0, "OggS"))
        return at(28, "OpusHead") ? QStringLiteral("input.opus") : QStringLiteral("input.ogg");
    if (at(0, "wvpk"))
        return QStringLiteral("input.wv");
    if (at(0, "MAC "))
        return QStringLiteral("input.ape");
    static const char* const names[] = {"input.mp3",  "input.m4a",  "input.wav",
                                        "input.aif",  "input.flac", "input.ogg",
                                        "input.opus", "input.wv",   "input.ape"};
    return QString::fromLatin1(names[size == 0 ? 0 : data[size - 1] % 9]);
}

} // namespace fuzz
