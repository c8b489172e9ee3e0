/*
 * Checks how a path is sorted into a kind by its extension, and which file names count as the
 * cover picture of a folder. Both tests walk a table of plain strings, and no files are made for
 * them.
 */
#include "core/FileKinds.h"

#include <gtest/gtest.h>

namespace {
TEST(FileKinds, KindFromTheExtensionAsWrittenOrLowerCased)
{
    // The two expected kinds differ just where the extension has capitals: a.MP3 is Other as
    // written and Audio in any case. Capitals elsewhere, as in Live.album, make no difference.
    struct {
        const char* path;
        FileKind exact;
        FileKind anyCase;
    } const cases[] = {
        {"/m/a.mp3", FileKind::Audio, FileKind::Audio},
        {"/m/a.MP3", FileKind::Other, FileKind::Audio},
        {"/m/a.Flac", FileKind::Other, FileKind::Audio},
        {"a.ape", FileKind::Audio, FileKind::Audio},
        {"/m/a.jpeg", FileKind::Image, FileKind::Image},
        {"/m/a.PNG", FileKind::Other, FileKind::Image},
        {"/m/Live.album", FileKind::Document, FileKind::Document},
        {"/m/Notes.ALBUM", FileKind::Other, FileKind::Document},
        {"/m/Rip.cue", FileKind::CueSheet, FileKind::CueSheet},
        {"/m/a.lrc", FileKind::Lyrics, FileKind::Lyrics},
        {"/m/a.gif", FileKind::Other, FileKind::Other},
        // The extension is that of the last component, after its last dot.
        {"/m/a.tar.mp3", FileKind::Audio, FileKind::Audio},
        {"/m/a.mp3.part", FileKind::Other, FileKind::Other},
        {"/m.mp3/a", FileKind::Other, FileKind::Other},
        {"/m/mp3", FileKind::Other, FileKind::Other},
        {"/m/a.", FileKind::Other, FileKind::Other},
        {"/m/.mp3", FileKind::Audio, FileKind::Audio},
        {"", FileKind::Other, FileKind::Other},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(FileKinds::kindOf(path, LetterCase::Exact), c.exact) << c.path;
        EXPECT_EQ(FileKinds::kindOf(path, LetterCase::Any), c.anyCase) << c.path;
    }
}

TEST(FileKinds, FolderCoverNamesInAnyCase)
{
    // The last component decides, so a folder called cover.jpg does not count. Its name must match
    // as a whole, which rules out covers.jpg and "my cover.jpg", and the extension must fit too,
    // which rules out cover.gif.
    struct {
        const char* name;
        bool cover;
    } const cases[] = {
        {"cover.jpg", true},       {"/music/Rip/Folder.JPG", true},
        {"FRONT.Jpeg", true},      {"album.png", true},
        {"cover.gif", false},      {"cover", false},
        {"covers.jpg", false},     {"my cover.jpg", false},
        {"cover.jpg.part", false}, {"/m/cover.jpg/x.png", false},
        {".jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileKinds::isFolderCoverName(QString::fromUtf8(c.name)), c.cover) << c.name;
}
} // namespace
