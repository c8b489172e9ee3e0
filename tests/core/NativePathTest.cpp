#include "core/NativePath.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Qt's file dialogs name "café" in Latin-1 as "caf\uFFFD": the bytes are found again, in folders
// and files alike; a name that holds U+FFFD itself, or names nothing, stays as it is.
TEST(NativePath, RecoveredPathFindsTheBytesBehindALossyName)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkdir(root + "/caf\xe9", 0755), 0);
    const QByteArray file = root + "/caf\xe9/\xff.wav";
    ASSERT_EQ(::close(::open(file.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    const QByteArray literal = root + "/real \xef\xbf\xbd.wav"; // U+FFFD in UTF-8
    ASSERT_EQ(::close(::open(literal.constData(), O_CREAT | O_WRONLY, 0644)), 0);

    EXPECT_EQ(nativePath(recoveredPath(QFile::decodeName(file))), file);
    EXPECT_EQ(nativePath(recoveredPath(QFile::decodeName(root + "/caf\xe9"))), root + "/caf\xe9");
    EXPECT_EQ(nativePath(recoveredPath(QFile::decodeName(literal))), literal);
    const QString missing = QFile::decodeName(root + "/gone\xe9.wav");
    EXPECT_EQ(recoveredPath(missing), missing);
    EXPECT_EQ(recoveredPath(QStringLiteral("/plain/path.wav")), QStringLiteral("/plain/path.wav"));
}
