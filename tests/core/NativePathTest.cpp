#include "core/NativePath.h"

#include <gtest/gtest.h>

TEST(NativePath, EveryByteSequenceComesBackUnchanged)
{
    const QByteArray cases[] = {
        "/music/plain.mp3",
        "/music/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.mp3", // valid UTF-8
        "/music/caf\xe9.mp3",                              // Latin-1 byte
        "/music/\xff\xfe\x80.mp3",                         // never valid
        "/music/\xc3",                                     // truncated sequence at the end
        "/music/\xed\xa0\x80.mp3",                         // an encoded surrogate
        "/music/\xf0\x9f\x8e\xb5.mp3",                     // outside the BMP
        "/music/\xf0\x9f\x92\xbf.mp3", // U+1F4BF: its low surrogate is in the escapes' range
        "/music/new\nline.mp3",
        "/music/\xef\xbb\xbf.mp3", // U+FEFF, which is no byte order mark inside a name
    };
    for (const QByteArray& bytes : cases) {
        const QString path = pathFromNative(bytes);
        EXPECT_EQ(nativePath(path), bytes) << bytes.toHex().toStdString();
        EXPECT_EQ(hasUndecodableBytes(path), QString::fromUtf8(bytes).toUtf8() != bytes)
            << bytes.toHex().toStdString();
    }
}

TEST(NativePath, ValidUtf8IsOrdinaryText)
{
    EXPECT_EQ(pathFromNative("/m/caf\xc3\xa9.mp3"), QStringLiteral("/m/caf\u00e9.mp3"));
}
