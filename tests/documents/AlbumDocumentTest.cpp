/*
 * Tests the album document's writer and reader against each other, against hand-built property
 * lists and against libplist called directly. Records go out through writeAlbumDocument and come
 * back through readAlbumDocument, or bytes go straight to parseAlbumDocument; where a failure is
 * expected for broken content, the tests look for its reason or for an empty record list. The
 * first helpers build XML and binary input from text and records, while binaryObjects and
 * container lay out binary objects byte by byte for shapes such as shared containers. Hostile
 * sizes and nesting are also held to a limit of processor time.
 */
#include "documents/AlbumDocument.h"

#include "core/NativePath.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>
#include <plist/plist.h>

namespace {
// Processor time of this thread: what a parse costs, however busy the machine is.
qint64 cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Whole milliseconds, rounded down. Two readings are subtracted, so both must come from the
    // same thread, and work done on another thread would not be counted.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Serves as input and as expectation: it opens the hand-written documents, and the round-trip test
// requires a written file to begin with these exact bytes. It leaves the plist element open for
// xmlDocument to close.
const QByteArray Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        "<plist version=\"1.0\">\n";

QByteArray xmlDocument(const QByteArray& body)
{
    return Head + body + "</plist>\n";
}

QByteArray dict(const QByteArray& path, const QByteArray& title = "T")
{
    // Nothing is escaped here, which lets callers pass an entity reference, a control character or
    // an invalid byte straight into the markup.
    return "<dict><key>path</key><string>" + path + "</string><key>title</key><string>" + title +
           "</string></dict>";
}

TrackRecords threeTracks()
{
    // The values need care in XML: markup characters, a literal "&amp;" that must not come back as
    // "&", a CDATA end mark, a tab, line ends and a character beyond the BMP. The second track has
    // null tags, for which the round trip expects UnknownTag as the title.
    return {makeTrackRecord(QStringLiteral("/music/a/01 Ünïcødé & <Co>.mp3"),
                            QStringLiteral("Fünf \"quoted\" 'single' ]]> &amp;"),
                            QStringLiteral("Björk & Ørsted"), QStringLiteral("日本語のアルバム")),
            makeTrackRecord(QStringLiteral("/music/b/02.m4a"), QString(), QString(), QString()),
            makeTrackRecord(QStringLiteral("/gone/03.wav"), QStringLiteral("Tab\there\nand line"),
                            QStringLiteral("carriage\rreturn"), QStringLiteral("emoji 🎵"))};
}

QByteArray binaryOf(const TrackRecords& records)
{
    plist_t root = plist_new_array();
    for (const TrackRecord& record : records) {
        plist_t dict = plist_new_dict();
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(),
                                plist_new_string(it.value().toUtf8().constData()));
        plist_array_append_item(root, dict);
    }
    // An element that is no dictionary. Callers still expect exactly the given records, so the
    // reader has to pass over it.
    plist_array_append_item(root, plist_new_uint(7));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    // Copies the bytes, since the buffer belongs to libplist and is freed next. Freeing the root
    // also frees the nodes added to it.
    QByteArray bytes(bin, length);
    plist_to_bin_free(bin);
    plist_free(root);
    return bytes;
}
} // namespace

TEST(AlbumDocument, RoundTripKeepsRecordsOrderAndEveryCharacter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mix & <Match>.album"));
    const TrackRecords records = threeTracks();
    // The writer returns a failure that tests as true when something went wrong, so false here
    // means the file was written.
    ASSERT_FALSE(writeAlbumDocument(path, records));

    const DocumentContent read = readAlbumDocument(path);
    EXPECT_FALSE(read.failure) << read.failure.reason;
    EXPECT_EQ(read.records, records);
    EXPECT_EQ(read.records[1].value(TrackKey::Title), UnknownTag);

    // The published form: declaration, document type, one array of dictionaries of strings.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith(Head + "<array>\n\t<dict>\n"));
    EXPECT_EQ(bytes.count("<dict>"), 3);
    EXPECT_FALSE(bytes.contains('\r')) << "XML readers would turn a raw CR into a line feed";
    // The title holds the five characters "&amp;" as text, so its ampersand has to be escaped once
    // more on the way out.
    EXPECT_TRUE(bytes.contains("&amp;amp;"));

    // The general XML reader (which a comment calls in) reads it the same way.
    QByteArray commented = bytes;
    commented.replace("<array>", "<!-- a comment --><array>");
    EXPECT_EQ(parseAlbumDocument(commented).records, records);
}

// The tracks of a CUE sheet share their file and hold their range and the sheet's loudness in
// keys of their own, which a document keeps beside the file's other keys, as strings.
TEST(AlbumDocument, CueTracksKeepTheirFileAndRange)
{
    TrackRecords records = threeTracks();
    // Each track goes in at index 1 and pushes the earlier ones down, so the ranges end up
    // reversed: index 1 holds "31660-", index 2 "18000-31660" and index 3 "0-18000". Index 0 stays
    // a plain track without a range.
    for (const char* range : {"0-18000", "18000-31660", "31660-"}) {
        TrackRecord record =
            makeTrackRecord(QStringLiteral("/music/rip/Live.flac"), QString::fromUtf8(range),
                            QStringLiteral("Band"), QStringLiteral("Live"));
        const QStringList ends = QString::fromUtf8(range).split(u'-');
        record.insert(TrackKey::Start, ends[0]);
        // Splitting "31660-" gives "31660" and an empty string. The last track therefore gets no
        // end key at all, which is how an open end is stored.
        if (!ends[1].isEmpty())
            record.insert(TrackKey::End, ends[1]);
        record.insert(TrackKey::AlbumGain, QStringLiteral("-7.10 dB"));
        records.insert(1, record);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Live.album"));
    ASSERT_FALSE(writeAlbumDocument(path, records));
    const DocumentContent read = readAlbumDocument(path);
    EXPECT_FALSE(read.failure) << read.failure.reason;
    EXPECT_EQ(read.records, records);
    EXPECT_EQ(trackRange(read.records[2]), (TrackRange{18000, 31660}));
    EXPECT_TRUE(trackRange(read.records[0]).wholeFile());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Matching one unbroken run of bytes pins the order of the keys, which is alphabetical, as
    // well as the indentation and the fact that numbers are written as strings.
    EXPECT_TRUE(file.readAll().contains("\t\t<key>end</key>\n\t\t<string>31660</string>\n"
                                        "\t\t<key>path</key>\n"
                                        "\t\t<string>/music/rip/Live.flac</string>\n"
                                        "\t\t<key>replaygain-album-gain</key>\n"
                                        "\t\t<string>-7.10 dB</string>\n"
                                        "\t\t<key>start</key>\n\t\t<string>18000</string>\n"));
}

TEST(AlbumDocument, BinaryFormReadsLikeTheXmlForm)
{
    const DocumentContent read = parseAlbumDocument(binaryOf(threeTracks()));
    EXPECT_FALSE(read.failure) << read.failure.reason;
    EXPECT_EQ(read.records, threeTracks());
}

TEST(AlbumDocument, KeepsUsableDictionariesAsStoredAndSkipsTheRest)
{
    // Two of the seven elements are usable. A dictionary needs a path that is a string, though an
    // empty one will do; the integer path and the missing path are skipped. Within a kept
    // dictionary the integer count is dropped, the unknown string stays, and no title is filled
    // in.
    const QByteArray body = "<array>"
                            "<string>/not/a/record.mp3</string>"
                            "<dict><key>title</key><string>no path</string></dict>"
                            "<dict><key>path</key><integer>3</integer></dict>"
                            "<dict><key>path</key><string>/only/path.mp3</string>"
                            "<key>count</key><integer>9</integer>"
                            "<key>extra</key><string>kept</string></dict>"
                            "<array><string>x</string></array>"
                            "<dict><key>path</key><string></string></dict>"
                            "</array>";
    const DocumentContent read = parseAlbumDocument(xmlDocument(body));
    ASSERT_FALSE(read.failure) << read.failure.reason;
    ASSERT_EQ(read.records.size(), 2);
    EXPECT_EQ(read.records[0], (TrackRecord{{TrackKey::Path, QStringLiteral("/only/path.mp3")},
                                            {QStringLiteral("extra"), QStringLiteral("kept")}}));
    EXPECT_EQ(read.records[1], (TrackRecord{{TrackKey::Path, QString()}}));
}

// Each broken document opens as an empty album with a reason, or with the records it holds,
// within a second and without a crash.
TEST(AlbumDocument, BadInputTable)
{
    QByteArray entityBomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n"
                            "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
    // Each entity from b to j refers five times to the one before it, nine levels in all, so
    // expanding &j; would yield 5^9 = 1,953,125 copies of the text of a.
    for (char c = 'b'; c <= 'j'; ++c)
        entityBomb += "<!ENTITY " + QByteArray(1, c) + " \"" + QByteArray("&") + char(c - 1) + ";" +
                      QByteArray("&") + char(c - 1) + ";" + QByteArray("&") + char(c - 1) + ";" +
                      QByteArray("&") + char(c - 1) + ";" + QByteArray("&") + char(c - 1) +
                      ";\">\n";
    entityBomb += "]>\n<plist version=\"1.0\"><array>" + dict("&j;") + "</array></plist>";

    QByteArray garbage(4096, '\0');
    // A fixed formula in place of random numbers, so a failing run can be repeated with the same
    // bytes.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);

    QByteArray many = "<array>";
    for (int i = 0; i < 100000; ++i)
        many += dict("/music/" + QByteArray::number(i) + ".mp3");
    many += "</array>";

    const QByteArray huge =
        "<array>" + dict("/h.mp3", QByteArray(20 * 1024 * 1024, 'A')) + "</array>";
    // The seven placeholder characters are as long as "<array>", so the replacement yields 500,000
    // opening tags, plus the one in front. The closed variant below has 50,001 levels and balanced
    // tags, which leaves its depth as the ground for refusal: a shallow nested array is merely
    // skipped in the test above.
    const QByteArray deep = "<array>" + QByteArray(500000 * 7, 'x').replace("xxxxxxx", "<array>");
    const QByteArray deepClosed =
        "<array>" + QByteArray(50000 * 7, 'x').replace("xxxxxxx", "<array>") +
        QByteArray(50000 * 8, 'x').replace("xxxxxxxx", "</array>") + "</array>";
    // The tail after the last record is 17 bytes, so cutting 20 ends the file inside the last
    // "</dict>". The first record is whole by then, yet the case expects a failure without
    // records: a damaged document does not open in part.
    const QByteArray complete =
        xmlDocument("<array>" + dict("/a.mp3") + dict("/b.mp3") + "</array>");
    const QByteArray binary = binaryOf(threeTracks());

    struct Case {
        const char* name;
        QByteArray bytes;
        qsizetype records; // -1: fails
    };
    // Zero records and failure are different outcomes: a well-formed array with nothing usable in
    // it is an empty album, while a root that is no array fails. In the bad trailer case the last
    // byte, the lowest of the offset table's position, is replaced, so the table is sought in the
    // wrong place.
    const Case cases[] = {
        {"empty", {}, -1},
        {"only whitespace", "  \n", -1},
        {"truncated", complete.left(complete.size() - 20), -1},
        {"truncated in a string", complete.left(complete.indexOf("/b.mp3") + 3), -1},
        {"binary garbage", garbage, -1},
        {"binary plist truncated", binary.left(binary.size() / 2), -1},
        {"binary plist bad trailer", binary.left(binary.size() - 1) + char(0x7F), -1},
        {"dictionary root", xmlDocument(dict("/a.mp3")), -1},
        {"string root", xmlDocument("<string>/a.mp3</string>"), -1},
        {"another root element", "<html><body/></html>", -1},
        {"empty array", xmlDocument("<array/>"), 0},
        {"array of strings", xmlDocument("<array><string>/a.mp3</string></array>"), 0},
        {"dicts without path",
         xmlDocument("<array><dict><key>title</key><string>x</string></dict>"
                     "<dict/></array>"),
         0},
        {"key without value", xmlDocument("<array><dict><key>path</key></dict></array>"), -1},
        {"100,000 records", xmlDocument(many), 100000},
        {"huge string", xmlDocument(huge), 1},
        {"invalid UTF-8", xmlDocument("<array>" + dict("/caf\xe9.mp3") + "</array>"), -1},
        {"raw control character", xmlDocument("<array>" + dict("/a\x01.mp3") + "</array>"), -1},
        {"control character reference", xmlDocument("<array>" + dict("/a&#1;.mp3") + "</array>"),
         -1},
        {"undeclared entity", xmlDocument("<array>" + dict("&nope;") + "</array>"), -1},
        {"entity expansion bomb", entityBomb, -1},
        {"deep nesting, never closed", Head + deep, -1},
        {"deep nesting, closed", xmlDocument(deepClosed), -1},
        {"something after the array", xmlDocument("<array/><array/>"), -1},
        {"binary form", binary, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 start = cpuMilliseconds();
        const DocumentContent read = parseAlbumDocument(c.bytes);
        EXPECT_LT(cpuMilliseconds() - start, 1000);
        if (c.records < 0) {
            EXPECT_TRUE(read.failure);
            EXPECT_TRUE(read.records.isEmpty());
        } else {
            EXPECT_FALSE(read.failure) << read.failure.reason;
            EXPECT_EQ(read.records.size(), c.records);
        }
    }
}

TEST(AlbumDocument, BinaryNestingAndCyclesAreRefusedBeforeParsing)
{
    // Object n is an array holding object n + 1: nesting as deep as the object count.
    const int depth = 20000;
    // The header takes 8 bytes and each of the 20,000 nested arrays takes 5: the marker A1 for one
    // element and a four-byte big-endian reference. Object n thus starts at 8 + 5n, and the
    // innermost, an empty array marked A0, at 100008. The offset table follows at 100009.
    QByteArray bytes = "bplist00";
    QList<quint32> offsets;
    for (int i = 0; i <= depth; ++i) {
        offsets << quint32(bytes.size());
        if (i == depth) {
            bytes += char(0xA0);
        } else {
            bytes += char(0xA1);
            const quint32 ref = quint32(i + 1);
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += char((ref >> shift) & 0xFF);
        }
    }
    const quint64 table = quint64(bytes.size());
    for (quint32 offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((offset >> shift) & 0xFF);
    // The trailer is the last 32 bytes of the file. Byte 6 gives the size of a table entry and
    // byte 7 that of a reference; then come three big-endian 64-bit numbers: the object count at
    // 8, the root's index at 16 and the table's position at 24.
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 4;
    auto put64 = [&](int at, quint64 v) {
        for (int i = 0; i < 8; ++i)
            trailer[at + i] = char((v >> (56 - 8 * i)) & 0xFF);
    };
    put64(8, quint64(offsets.size()));
    put64(16, 0);
    put64(24, table);
    const qint64 start = cpuMilliseconds();
    const DocumentContent read = parseAlbumDocument(bytes + trailer);
    EXPECT_TRUE(read.failure);
    EXPECT_LT(cpuMilliseconds() - start, 1000);

    // An array that holds itself.
    QByteArray cycle = "bplist00";
    // The array's marker sits at offset 8 and its one reference, to object 0, at 9. The single
    // table entry at 10 holds that 8, so the root's element is the root itself. A reader that
    // followed references without a check would never finish.
    cycle += char(0xA1);
    cycle += char(0);
    cycle += char(8);
    QByteArray small(32, '\0');
    small[6] = 1;
    small[7] = 1;
    small[15] = 1;
    small[31] = 10;
    EXPECT_TRUE(parseAlbumDocument(cycle + small).failure);
}

// A binary property list of the given objects (object 0 the root), with two-byte references.
QByteArray binaryObjects(const QList<QByteArray>& objects)
{
    QByteArray bytes = "bplist00";
    QList<quint32> offsets;
    for (const QByteArray& object : objects) {
        offsets << quint32(bytes.size());
        bytes += object;
    }
    const quint64 table = quint64(bytes.size());
    for (quint32 offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((offset >> shift) & 0xFF);
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 2;
    // The count and the table's position are written together, byte by byte from the top. Bytes 16
    // to 23 stay zero, which makes object 0 the root.
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = char((quint64(objects.size()) >> (56 - 8 * i)) & 0xFF);
        trailer[24 + i] = char((table >> (56 - 8 * i)) & 0xFF);
    }
    return bytes + trailer;
}

// An array or dictionary marker with its count, then two-byte references.
QByteArray container(int kind, int count, const QList<quint16>& refs)
{
    // A low half of F says that the count follows as an integer, and 11 marks a two-byte one: an
    // array of 3000 begins AF 11 0B B8. The references are not checked against the count. A
    // dictionary of n entries needs 2n of them, first the keys and then the values, so count 1
    // with {2, 3} pairs key object 2 with value object 3.
    QByteArray object(1, char(kind << 4 | 0x0F));
    object += char(0x11);
    object += char(count >> 8);
    object += char(count & 0xFF);
    for (quint16 ref : refs) {
        object += char(ref >> 8);
        object += char(ref & 0xFF);
    }
    return object;
}

TEST(AlbumDocument, BinarySharedContainersAndNulKeysAreRefusedBeforeParsing)
{
    // Every element of the array is the same dictionary of n entries: a few kilobytes that
    // the property list library would expand to n * n entries.
    const int n = 3000;
    const QList<quint16> toDict(n, 1);
    // Object 2 is the key "path" for all 3000 entries and object 3 their value. About 18 kB of
    // file would thus grow to 9,000,000 entries. In the string objects the first byte holds the
    // type and the length: 54 is ASCII of length 4.
    QList<quint16> entries(n, 2);
    entries += QList<quint16>(n, 3);
    const QByteArray shared =
        binaryObjects({container(0xA, n, toDict), container(0xD, n, entries), "\x54path", "\x51x"});
    const qint64 start = cpuMilliseconds();
    EXPECT_TRUE(parseAlbumDocument(shared).failure);
    EXPECT_LT(cpuMilliseconds() - start, 1000);

    // A dictionary that appears twice, as some writers store a repeated value, still reads.
    const DocumentContent twice = parseAlbumDocument(
        binaryObjects({container(0xA, 2, {1, 1}), container(0xD, 1, {2, 3}), "\x54path", "\x51x"}));
    ASSERT_FALSE(twice.failure) << twice.failure.reason;
    EXPECT_EQ(twice.records.size(), 2);

    // A key holding a NUL, in either string form, fails the file instead of the library.
    for (const QByteArray& key : {QByteArray("\x55pa\0th", 6), QByteArray("\x62\0p\0\0", 5)}) {
        const DocumentContent read = parseAlbumDocument(
            binaryObjects({container(0xA, 1, {1}), container(0xD, 1, {2, 3}), key, "\x51x"}));
        EXPECT_TRUE(read.failure);
        EXPECT_TRUE(read.records.isEmpty());
    }
}

TEST(AlbumDocument, ReadingReportsWhyAFileIsNoDocument)
{
    QTemporaryDir dir;
    // The reason is compared with its placeholder still in it: the failure carries a message
    // template, and the file name is not yet filled in.
    EXPECT_STREQ(readAlbumDocument(dir.filePath(QStringLiteral("missing.album"))).failure.reason,
                 "The file “%1” does not exist.");
    EXPECT_TRUE(readAlbumDocument(dir.path()).failure) << "a folder is no document";
    const QString empty = dir.filePath(QStringLiteral("empty.album"));
    // Opening for writing creates the file, and the temporary closes it at the end of the
    // statement, leaving it with no bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_STREQ(readAlbumDocument(empty).failure.reason, "The file “%1” is empty.");

    // A damaged file: the plain reason, what exactly is wrong, and the reader's own words with
    // where it stopped.
    const DocumentFailure truncated =
        parseAlbumDocument("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<array>\n<dict>")
            .failure;
    EXPECT_STREQ(truncated.reason, "The file “%1” is not an album document, or it is damaged.");
    EXPECT_STREQ(truncated.cause, "The file is not a property list, or it is damaged.");
    // The input breaks off on its fourth line, and the detail starts with that line number.
    EXPECT_TRUE(truncated.detail.startsWith(QStringLiteral("4:")));
    EXPECT_TRUE(truncated.detail.contains(QStringLiteral("Premature end of document")));
}

namespace {
QString withChar(const char* before, char16_t c, const char* after = "")
{
    // The character goes in as one raw UTF-16 unit. That is how a NUL or half of a surrogate pair
    // gets into the text, which fromUtf8 could not deliver from a C string.
    return QString::fromUtf8(before) + QChar(c) + QString::fromUtf8(after);
}

// The document's entries as a reader that knows only the published form sees them.
plist_t plainRead(const QByteArray& xml)
{
    // The root stays null when libplist cannot read the text, so callers check it before use. They
    // also own it and free it.
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    return root;
}

QString plainString(plist_t dict, const char* key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QStringLiteral("<none>");
    uint64_t length = 0;
    // Points into the node and is not freed here; it holds good while the tree lives. The explicit
    // length keeps the decoding independent of a terminator.
    const char* text = plist_get_string_ptr(node, &length);
    // QString::fromUtf8 would drop a U+FEFF at the start.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text, qsizetype(length)));
}
} // namespace

// What XML cannot carry (a path's undecodable bytes, controls, lone surrogates) is saved as
// readable text that other readers show, with the exact value beside it as data: this player
// reads back the very same record, in every form of the file.
TEST(AlbumDocument, TextThatXmlCannotCarryComesBackExactly)
{
    const QString fffd(QChar::ReplacementCharacter);
    struct Case {
        const char* name;
        QString path;
        QString title;
        const char* exactKey; // the data entry written beside the text; null: none needed
        // What plainRead must find under the ordinary key. Each undecodable byte, control or lone
        // surrogate becomes one U+FFFD, so FF FE 80 shows as three of them, while the characters
        // around it stay as they are.
        QString readablePath;
        QString readableTitle;
    };
    const QString latin1 = pathFromNative("/music/caf\xe9.mp3");
    const QString never = pathFromNative("/music/\xff\xfe\x80.mp3");
    const QString control = pathFromNative("/music/a\x01"
                                           "b.mp3");
    const QString disc = QStringLiteral("/music/\U0001F4BF.mp3"); // D83D DCBF: a real character
    // clang-format off
    const Case cases[] = {
        {.name = "Latin-1 file name", .path = latin1, .title = QStringLiteral("Café"),
         .exactKey = "path-bytes",
         .readablePath = QStringLiteral("/music/caf") + fffd + QStringLiteral(".mp3"),
         .readableTitle = QStringLiteral("Café")},
        {.name = "bytes that are never UTF-8", .path = never, .title = QStringLiteral("T"),
         .exactKey = "path-bytes",
         .readablePath = QStringLiteral("/music/") + fffd + fffd + fffd + QStringLiteral(".mp3"),
         .readableTitle = QStringLiteral("T")},
        {.name = "control character in a file name", .path = control, .title = QStringLiteral("T"),
         .exactKey = "path-bytes",
         .readablePath = QStringLiteral("/music/a") + fffd + QStringLiteral("b.mp3"),
         .readableTitle = QStringLiteral("T")},
        {.name = "bell in a tag", .path = QStringLiteral("/a.mp3"),
         .title = withChar("ring", u'\a', "\r\n"), .exactKey = "title-utf16",
         .readablePath = QStringLiteral("/a.mp3"),
         .readableTitle = QStringLiteral("ring") + fffd + QStringLiteral("\r\n")},
        {.name = "NUL in a tag", .path = QStringLiteral("/a.mp3"), .title = withChar("a", 0, "b"),
         .exactKey = "title-utf16", .readablePath = QStringLiteral("/a.mp3"),
         .readableTitle = QStringLiteral("a") + fffd + QStringLiteral("b")},
        {.name = "lone high surrogate in a tag", .path = QStringLiteral("/a.mp3"),
         .title = withChar("x", 0xD800), .exactKey = "title-utf16",
         .readablePath = QStringLiteral("/a.mp3"),
         .readableTitle = QStringLiteral("x") + fffd},
        {.name = "lone low surrogate in a tag", .path = QStringLiteral("/a.mp3"),
         .title = withChar("x", 0xDCE9), .exactKey = "title-utf16",
         .readablePath = QStringLiteral("/a.mp3"),
         .readableTitle = QStringLiteral("x") + fffd},
        {.name = "noncharacter in a tag", .path = QStringLiteral("/a.mp3"),
         .title = withChar("x", 0xFFFE), .exactKey = "title-utf16",
         .readablePath = QStringLiteral("/a.mp3"),
         .readableTitle = QStringLiteral("x") + fffd},
        {.name = "U+FEFF first in a name and a tag stays text",
         .path = QStringLiteral("\uFEFF/a.mp3"), .title = QStringLiteral("\uFEFFx"),
         .exactKey = nullptr, .readablePath = QStringLiteral("\uFEFF/a.mp3"),
         .readableTitle = QStringLiteral("\uFEFFx")},
        {.name = "characters beyond the BMP stay text", .path = disc,
         .title = QStringLiteral("\U0001F4C0"), .exactKey = nullptr, .readablePath = disc,
         .readableTitle = QStringLiteral("\U0001F4C0")},
    };
    // clang-format on
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain second track shows that the exact form of the first does not disturb its
        // neighbour, and it adds no data element to the count below.
        const TrackRecords records = {makeTrackRecord(c.path, c.title, {}, {}),
                                      makeTrackRecord(QStringLiteral("/plain.mp3"), {}, {}, {})};
        const QString path = dir.filePath(QStringLiteral("x.album"));
        ASSERT_FALSE(writeAlbumDocument(path, records));
        const DocumentContent read = readAlbumDocument(path);
        EXPECT_FALSE(read.failure) << read.failure.reason;
        EXPECT_EQ(read.records, records);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray xml = file.readAll();
        EXPECT_TRUE(QByteArrayView(xml).isValidUtf8());
        // At most one data element in the whole file: the exact form is written beside the one
        // value that needs it, not beside ordinary text.
        EXPECT_EQ(xml.count("<data>"), c.exactKey ? 1 : 0);
        plist_t root = plainRead(xml);
        ASSERT_TRUE(root) << "a plain property list";
        plist_t first = plist_array_get_item(root, 0);
        EXPECT_EQ(plainString(first, "path"), c.readablePath);
        EXPECT_EQ(plainString(first, "title"), c.readableTitle);
        if (c.exactKey) {
            EXPECT_TRUE(plist_dict_get_item(first, c.exactKey));
        }

        // The general reader, and the binary form of the same list, agree.
        QByteArray commented = xml;
        commented.replace("<array>", "<!-- a comment --><array>");
        EXPECT_EQ(parseAlbumDocument(commented).records, records);
        char* bin = nullptr;
        uint32_t length = 0;
        // Converted from the tree that libplist read, so the data entry has to survive the change
        // of format and still restore the exact record.
        plist_to_bin(root, &bin, &length);
        EXPECT_EQ(parseAlbumDocument(QByteArray(bin, qsizetype(length))).records, records);
        plist_to_bin_free(bin);
        plist_free(root);
    }
}

// The data beside a text counts only while the text is the one it was written with; data that
// is no exact form of anything is left out.
TEST(AlbumDocument, ExactFormsGiveWayToEditedTextAndJunk)
{
    const QByteArray latin1 = "/music/caf\xe9.mp3";
    const QByteArray b64 = latin1.toBase64();
    struct Case {
        const char* name;
        QByteArray entries;
        QString path;
    };
    // The bytes in b64 read as "caf" and U+FFFD. In the first case the text says the same, so the
    // data supplies the path; "cafe" differs, so there the text wins. Without a text the data
    // stands alone, white space around it included. "AC8A" decodes to three bytes, one and a half
    // UTF-16 units, and is ignored.
    const Case cases[] = {
        {"as written",
         "<key>path</key><string>/music/caf\xef\xbf\xbd.mp3</string>"
         "<key>path-bytes</key><data>" +
             b64 + "</data>",
         pathFromNative(latin1)},
        {"data alone", "<key>path-bytes</key><data>\n\t" + b64 + "\n\t</data>",
         pathFromNative(latin1)},
        {"text edited elsewhere",
         "<key>path</key><string>/music/cafe.mp3</string>"
         "<key>path-bytes</key><data>" +
             b64 + "</data>",
         QStringLiteral("/music/cafe.mp3")},
        {"not base64",
         "<key>path</key><string>/p.mp3</string>"
         "<key>path-bytes</key><data>!!!</data>",
         QStringLiteral("/p.mp3")},
        {"odd UTF-16",
         "<key>path</key><string>/p.mp3</string>"
         "<key>path-utf16</key><data>AC8A</data>",
         QStringLiteral("/p.mp3")},
        {"unknown data",
         "<key>path</key><string>/p.mp3</string>"
         "<key>cover</key><data>AAAA</data>",
         QStringLiteral("/p.mp3")},
        {"texts under the data's names",
         "<key>path</key><string>/p.mp3</string>"
         "<key>path-bytes</key><string>x</string>"
         "<key>title-utf16</key><string>y</string>",
         QStringLiteral("/p.mp3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentContent read =
            parseAlbumDocument(xmlDocument("<array><dict>" + c.entries + "</dict></array>"));
        EXPECT_FALSE(read.failure) << read.failure.reason;
        ASSERT_EQ(read.records.size(), 1);
        // Compares the whole record, so a leftover cover, path-bytes or title-utf16 entry would
        // fail the case as surely as a wrong path.
        EXPECT_EQ(read.records[0], (TrackRecord{{TrackKey::Path, c.path}}));
    }
}

// Keys are the player's own; one that XML cannot carry has no readable form, and is refused.
TEST(AlbumDocument, KeyThatXmlCannotCarryIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.album"));
    // The path is fine and the escape character in the second key is what gets the track refused.
    // The failure names the track by its path, and no file may be left behind.
    const DocumentFailure failure =
        writeAlbumDocument(path, {TrackRecord{{QStringLiteral("path"), QStringLiteral("/a.mp3")},
                                              {QStringLiteral("e\x1b"), QStringLiteral("v")}}});
    EXPECT_STREQ(failure.reason,
                 "The track “%1” has a name or a tag that an album document cannot store.");
    EXPECT_EQ(failure.track, QStringLiteral("/a.mp3"));
    EXPECT_FALSE(QFile::exists(path));
}

// A file name that is not UTF-8 is still opened by its bytes.
TEST(AlbumDocument, DocumentNamesThatAreNotUtf8)
{
    QTemporaryDir dir;
    // Joined as bytes and then converted, because FF FE is not valid UTF-8 and no ordinary string
    // literal would give this name. The writer and the reader both have to turn the path back into
    // the same bytes to meet at one file.
    const QString path = pathFromNative(QFile::encodeName(dir.path()) + "/\xff\xfe.album");
    const TrackRecords records = {makeTrackRecord(QStringLiteral("/a.mp3"), {}, {}, {})};
    ASSERT_FALSE(writeAlbumDocument(path, records));
    EXPECT_EQ(readAlbumDocument(path).records, records);
}
