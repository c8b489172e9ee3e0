// Drop intake over real files in a temporary folder: which items become tracks, in which order,
// with which events, and which picture becomes the cover.
#include "editing/DropIntake.h"

#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "core/FileKinds.h"
#include "core/NativePath.h"
#include "editing/PosixDropFileSystem.h"
#include "linux/TagLibMetadataSource.h"
#include "support/DropRig.h"
#include "support/FakeDesktop.h"
#include "support/TagFixtures.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Fails to list the folders whose name is "locked", as an unreadable folder would.
class LockedFolders : public PosixDropFileSystem {
public:
    // nullopt stands for a folder that could not be listed, which is different from an empty list
    // for an empty folder. This makes the failure repeatable for users, such as root, whom
    // permissions do not stop.
    std::optional<QList<Entry>> readDirectory(const QString& path) const override
    {
        // The slash in front keeps a name such as "unlocked" readable, and the second form covers
        // a folder path that ends in a slash.
        if (path.endsWith(u"/locked") || path.endsWith(u"/locked/"))
            return std::nullopt;
        return PosixDropFileSystem::readDirectory(path);
    }
};

// Fixture for the intake tests: it builds trees of files under a temporary root, drops them, and
// keeps the events in the order they came. Tests then compare the album, the cover and this log.
class Drop : public DropFolder {
protected:
    Drop()
    {
        // The count is taken while the event is being handled, so "move 3" shows that the third
        // track was already in the album when its Move was sent. A Move sent before its append
        // would log one less.
        bus.addObserver(Events::Move, [this](const Event& e) {
            EXPECT_EQ(e.sender, nullptr);
            log << QStringLiteral("move %1").arg(bank.count());
        });
        // Unlike Move, an Open names the view as its sender, and the document's path travels in
        // the event's user info.
        bus.addObserver(Events::Open, [this](const Event& e) {
            EXPECT_EQ(e.sender, &view);
            log << QStringLiteral("open ") +
                       relative(e.userInfo.value(QStringLiteral("path")).toString());
        });
    }

    ~Drop() override { removeAll(dir.path()); }

    // "a/b.mp3" a file, "a/sub/" a folder, "link@target" a symbolic link.
    void make(const QStringList& tree)
    {
        // The part after "@" goes into the link as it stands, so a relative target counts from the
        // link's own folder: "f/up@.." points at the parent of f. A failed ASSERT here leaves only
        // this helper, not the test that called it.
        for (const QString& item : tree) {
            const qsizetype at = item.indexOf(u'@');
            if (at >= 0)
                ASSERT_TRUE(makeLink(item.mid(at + 1), path(item.left(at)))) << qPrintable(item);
            else if (item.endsWith(u'/'))
                ASSERT_TRUE(makeFolder(path(item)));
            else
                ASSERT_TRUE(writeBytes(path(item), {}));
        }
    }

    // Hovered: dragged over the view first, so that the drop takes what was read meanwhile.
    bool drop(const QStringList& items, bool hovered = false)
    {
        QStringList paths;
        for (const QString& item : items)
            paths << path(item);
        // The list given while hovering is the same as the dropped one, which is the condition for
        // the drop to use what was read ahead.
        if (hovered)
            intake.draggingEntered(paths);
        return intake.performDragOperation(paths);
    }

    // Selects the last of the added tracks, so with two or more a test can see the drop move the
    // selection to 0. The count must be at least 1.
    void addExisting(int count)
    {
        for (int i = 0; i < count; ++i)
            bank.addObject(makeTrackRecord(QStringLiteral("/old/%1.mp3").arg(i), {}, {}, {}));
        bank.setSelectionIndex(Index(count - 1));
    }

    // Entries are "move N" and "open PATH". Tests that drop more than once clear it between drops.
    QStringList log;
};

using Names = std::vector<const char*>;

QStringList names(const Names& list)
{
    QStringList out;
    for (const char* name : list)
        out << QString::fromUtf8(name);
    return out;
}

// One tree and one drop, with the whole album expected afterwards. Trees use the notation of
// make(), and paths are relative to the root of the case.
struct CollectCase {
    const char* name;
    Names tree;
    Names dropped;
    Names tracks; // the album afterwards
    Names opened;
};

// Tracks of one drop are sorted by full path across the dropped items, so "z.mp3" comes last
// though it was dropped first. The order is by UTF-16 code unit: "B" before "a", "Track 10" before
// "Track 2", and the emoji, stored as a surrogate pair starting at D83D, before U+FF21, which a
// sort by code point would turn round.
TEST_F(Drop, CollectsSortsAndResolvesItems)
{
    // clang-format off
    const std::vector<CollectCase> cases = {
        {.name = "one sorted run across items, code-unit order",
         .tree = {"m/Track 2.mp3", "m/Track 10.mp3", "m/B.mp3", "m/a.mp3", "z.mp3", "m/\u00e9.mp3", "m/\U0001F600.mp3", "m/\uFF21.mp3"},
         .dropped = {"z.mp3", "m"},
         .tracks = {"m/B.mp3", "m/Track 10.mp3", "m/Track 2.mp3", "m/a.mp3", "m/\u00e9.mp3", "m/\U0001F600.mp3", "m/\uFF21.mp3", "z.mp3"},
         .opened = {}},
        {.name = "extension case: exact inside folders, any case when dropped",
         .tree = {"f/Live.MP3", "f/ok.mp3", "f/Side.FLAC", "f/x.Opus", "Live.MP3", "Song.Wav", "Clip.M4A", "Side.FLAC", "Tape.OGG", "Mix.Opus", "Box.WV", "Old.APE", "Old.OgA"},
         .dropped = {"f", "Live.MP3", "Song.Wav", "Clip.M4A", "Side.FLAC", "Tape.OGG", "Mix.Opus", "Box.WV", "Old.APE", "Old.OgA"},
         .tracks = {"Box.WV", "Clip.M4A", "Live.MP3", "Mix.Opus", "Old.APE", "Old.OgA", "Side.FLAC", "Song.Wav", "Tape.OGG", "f/ok.mp3"},
         .opened = {}},
        {.name = "every audio extension, nothing else",
         .tree = {"f/a.mp3", "f/b.mp4", "f/c.m4a", "f/d.wav", "f/e.aif", "f/f.aiff", "f/g.ogg", "f/h.png", "f/i.album", "f/noext", "f/j.mp3.txt", "f/k.", "f/.mp3", "f/l.flac", "f/m.oga", "f/n.opus", "f/o.wv", "f/p.ape", "f/q.wma", "f/r.mpc", "f/s.flac.cue", "f/t.wvc", "n.ogg", "u.spx", "noext"},
         .dropped = {"f", "n.ogg", "u.spx", "noext"},
         .tracks = {"f/.mp3", "f/a.mp3", "f/b.mp4", "f/c.m4a", "f/d.wav", "f/e.aif", "f/f.aiff", "f/g.ogg", "f/l.flac", "f/m.oga", "f/n.opus", "f/o.wv", "f/p.ape", "n.ogg"},
         .opened = {}},
        {.name = "whole subtree, hidden entries, folders named like audio",
         .tree = {"f/.hidden.mp3", "f/.dir/x.mp3", "f/1/2/3/4/5/deep.mp3", "f/x.mp3/", "f/x.mp3/in.mp3"},
         .dropped = {"f"},
         .tracks = {"f/.dir/x.mp3", "f/.hidden.mp3", "f/1/2/3/4/5/deep.mp3", "f/x.mp3", "f/x.mp3/in.mp3"},
         .opened = {}},
        {.name = "one folder: names that sort apart from their folders' names",
         .tree = {"f/a/y.mp3", "f/a.mp3", "f/a b.mp3", "f/a-b/x.mp3", "f/a0.mp3", "f/a/b/z.mp3", "f/a/b.mp3", "f/a.mp3x/", "f/a.mp3x/w.mp3", "f/A/v.mp3"},
         .dropped = {"f"},
         .tracks = {"f/A/v.mp3", "f/a b.mp3", "f/a-b/x.mp3", "f/a.mp3", "f/a.mp3x/w.mp3", "f/a/b.mp3", "f/a/b/z.mp3", "f/a/y.mp3", "f/a0.mp3"},
         .opened = {}},
        {.name = "a folder and a file inside it: the file twice", .tree = {"f/a.mp3"},
         .dropped = {"f", "f/a.mp3", "f/a.mp3"},
         .tracks = {"f/a.mp3", "f/a.mp3", "f/a.mp3"}, .opened = {}},
        {.name = "album documents open, in case as written; a folder named so is a folder",
         .tree = {"Notes.album", "Other.ALBUM", "Live.album/t.mp3", "Second.album"},
         .dropped = {"Notes.album", "Other.ALBUM", "Live.album", "Second.album"},
         .tracks = {"Live.album/t.mp3"}, .opened = {"Notes.album", "Second.album"}},
        {.name = "links resolve to their targets; broken links and cycles are passed over",
         .tree = {"real/a.mp3", "real/sub/b.mp3", "song.mp3", "doc.album", "lf@real", "ls@song.mp3", "ld@doc.album", "broken.mp3@nowhere.mp3", "c1.mp3@c2.mp3", "c2.mp3@c1.mp3"},
         .dropped = {"lf", "ls", "ld", "broken.mp3", "c1.mp3"},
         .tracks = {"real/a.mp3", "real/sub/b.mp3", "song.mp3"}, .opened = {"doc.album"}},
        {.name = "links inside a folder are listed, not followed",
         .tree = {"f/a.mp3", "f/loop@.", "f/up@..", "f/out@../other", "other/o.mp3", "f/link.mp3@../other/o.mp3", "f/dead.mp3@nowhere"},
         .dropped = {"f"}, .tracks = {"f/a.mp3", "f/dead.mp3", "f/link.mp3"}, .opened = {}},
        {.name = "missing items are passed over", .tree = {},
         .dropped = {"gone.mp3", "gone/", "gone.album"}, .tracks = {}, .opened = {}},
    };
    // clang-format on
    const QString top = root;
    int number = 0;
    for (const CollectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // path() works from root, so moving root gives the case its own tree. Building from top
        // keeps the case folders side by side; a case nested in another would be found by a drop
        // of the outer folder.
        root = top + QStringLiteral("/case%1").arg(++number); // a fresh folder for every case
        ASSERT_TRUE(makeFolder(root));
        bank.removeObjects(bank.arrangedObjects());
        log.clear();

        make(names(c.tree));
        // The same drop is made with and without reading ahead, and both must give the same album
        // and the same opened documents.
        for (const bool hovered : {false, true}) {
            SCOPED_TRACE(hovered ? "read ahead" : "dropped at once");
            bank.removeObjects(bank.arrangedObjects());
            log.clear();
            // The answer is true even where nothing was found, as in the case of missing items:
            // only an empty list is refused.
            EXPECT_TRUE(drop(names(c.dropped), hovered));
            EXPECT_EQ(trackPaths(), names(c.tracks));
            QStringList opened;
            // Moves and opens share one log, so the opens are picked out, still in their order.
            for (const QString& entry : log)
                if (entry.startsWith(u"open "))
                    opened << entry.mid(5);
            EXPECT_EQ(opened, names(c.opened));
            EXPECT_EQ(bank.selectionIndex(), c.tracks.empty() ? NoIndex : 0);
            // The files are empty and no picture is dropped or has a cover's name, so the count of
            // cover changes must stay at zero through all the cases.
            EXPECT_EQ(pics.changes, 0);
        }
    }
}

TEST_F(Drop, EmptyListIsRefusedAndChangesNothing)
{
    addExisting(3);
    pics.setImage(QImage(8, 8, QImage::Format_RGB32));
    // Setting the picture above counts as a change itself, so the count to compare with is taken
    // after it.
    const int changes = pics.changes;
    EXPECT_FALSE(intake.performDragOperation({}));
    EXPECT_EQ(bank.count(), 3u);
    // The last track stays selected. A drop that is accepted would have moved the selection to 0.
    EXPECT_EQ(bank.selectionIndex(), 2u);
    EXPECT_EQ(pics.changes, changes);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(Drop, DropOperationsAnswerCopyAndYes)
{
    EXPECT_EQ(intake.draggingEntered(), DropIntake::DragOperationCopy);
    // The number itself is pinned, not just the name, so renumbering the enumeration fails here.
    EXPECT_EQ(int(DropIntake::DragOperationCopy), 1);
    EXPECT_TRUE(intake.prepareForDragOperation());
}

// A picture changes the album without adding a track: one Move is sent with the count still at 2,
// and the selection goes to the first track as after other drops.
TEST_F(Drop, PictureAloneBecomesTheCover)
{
    addExisting(2);
    // The capital extension checks that a picture dropped by itself is recognised in any case.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("cover.PNG")), pngData(0x336699, 300)));
    EXPECT_TRUE(drop({QStringLiteral("cover.PNG")}));
    EXPECT_EQ(pics.image().size(), QSize(300, 300)); // pixels kept as they are
    EXPECT_EQ(centreColour(pics.image()), 0x336699u);
    EXPECT_EQ(log, QStringList{QStringLiteral("move 2")});
    EXPECT_EQ(bank.count(), 2u);
    EXPECT_EQ(bank.selectionIndex(), 0u);
}

TEST_F(Drop, PictureThatDoesNotDecodeEmptiesTheCover)
{
    pics.setImage(QImage(8, 8, QImage::Format_RGB32));
    make({QStringLiteral("bad.jpg")});
    // The file is empty, so there is nothing to decode. The old cover is not kept: the drop counts
    // as taken, the cover becomes null and a Move still follows.
    EXPECT_TRUE(drop({QStringLiteral("bad.jpg")}));
    EXPECT_TRUE(pics.image().isNull());
    EXPECT_EQ(log, QStringList{QStringLiteral("move 0")});

    // A pipe under a picture's name must not hold the drop.
    ASSERT_EQ(mkfifo(nativePath(path(QStringLiteral("fifo.jpeg"))).constData(), 0644), 0);
    pics.setImage(QImage(8, 8, QImage::Format_RGB32));
    // A plain blocking open of a pipe waits until some process opens it for writing, and none does
    // here, so an intake that opened it that way would hang the test.
    EXPECT_TRUE(drop({QStringLiteral("fifo.jpeg")}));
    EXPECT_TRUE(pics.image().isNull());
}

// a.mp3, cover.png, b.mp3: a is taken, b is not looked at; the cover ends as a's artwork if
// it has one, else as the picture.
TEST_F(Drop, PictureEndsTheExaminationOfItems)
{
    // Red for embedded artwork and blue for the dropped picture, so the colour at the end tells
    // which of the two won.
    const QByteArray red = pngData(0xff0000);
    ASSERT_TRUE(writeBytes(path(QStringLiteral("cover.png")), pngData(0x0000ff)));
    for (const bool hovered : {false, true})
        for (const bool artwork : {false, true}) {
            SCOPED_TRACE(artwork ? "a has artwork" : "a has none");
            SCOPED_TRACE(hovered ? "read ahead" : "dropped at once");
            bank.removeObjects(bank.arrangedObjects());
            log.clear();
            ASSERT_TRUE(writeMp3(path(QStringLiteral("a.mp3")),
                                 {{}, artwork ? QList<QByteArray>{red} : QList<QByteArray>{}}));
            ASSERT_TRUE(writeMp3(path(QStringLiteral("b.mp3")), {}));
            EXPECT_TRUE(drop(
                {QStringLiteral("a.mp3"), QStringLiteral("cover.png"), QStringLiteral("b.mp3")},
                hovered));
            EXPECT_EQ(trackPaths(), QStringList{QStringLiteral("a.mp3")});
            // "move 0" belongs to the picture, which is handled as the items are examined, before
            // a.mp3 is appended. "move 1" follows that append, and only then can the artwork of
            // a.mp3 replace the picture.
            EXPECT_EQ(log, (QStringList{QStringLiteral("move 0"), QStringLiteral("move 1")}));
            EXPECT_EQ(centreColour(pics.image()), artwork ? 0xff0000u : 0x0000ffu);
        }
}

TEST_F(Drop, EachMoveFollowsItsAppendAndOpenIsHandledBeforeTheNextItem)
{
    make({QStringLiteral("b.mp3"), QStringLiteral("doc.album"), QStringLiteral("f/a.mp3")});
    // The handler loads the document as document control would: its tracks come before the
    // drop's, and a file it writes into a folder dropped later is found there.
    bus.addObserver(Events::Open, [this](const Event& e) {
        EXPECT_EQ(e.sender, &view);
        EXPECT_EQ(e.userInfo,
                  (QVariantMap{{QStringLiteral("path"), path(QStringLiteral("doc.album"))}}));
        // The expected log has this bare word and no "open doc.album", so this handler must run in
        // place of the one the fixture set up.
        log << QStringLiteral("open");
        // This also drops the existing track, so the album restarts from the document: one track
        // of its own, then b.mp3 makes two, which is why the first Move says 2.
        bank.removeObjects(bank.arrangedObjects());
        bank.addObject(makeTrackRecord(QStringLiteral("/doc/track.mp3"), {}, {}, {}));
        // Folder f stands after the document in the drop, so it has to be listed after this
        // handler returns. A listing made earlier, during the hover, would miss the new file.
        writeBytes(path(QStringLiteral("f/written.mp3")), {});
    });
    const QStringList items{QStringLiteral("b.mp3"), QStringLiteral("doc.album"),
                            QStringLiteral("f")};
    // Also when the drag was read ahead as it hovered, before the document was opened.
    for (const bool hovered : {false, true}) {
        SCOPED_TRACE(hovered ? "read ahead" : "dropped at once");
        bank.removeObjects(bank.arrangedObjects());
        addExisting(1);
        log.clear();
        // Removed before the second round, or the reading ahead would find the file left by the
        // first and the test would no longer show that the folder is listed afresh.
        QFile::remove(path(QStringLiteral("f/written.mp3")));
        EXPECT_TRUE(drop(items, hovered));
        EXPECT_EQ(log, (QStringList{QStringLiteral("open"), QStringLiteral("move 2"),
                                    QStringLiteral("move 3"), QStringLiteral("move 4")}));
        // b.mp3 was examined before the document but is appended after the document's tracks:
        // tracks are held back until the dropped items have been gone through.
        EXPECT_EQ(trackPaths(),
                  (QStringList{QStringLiteral("/doc/track.mp3"), QStringLiteral("b.mp3"),
                               QStringLiteral("f/a.mp3"), QStringLiteral("f/written.mp3")}));
        EXPECT_EQ(bank.selectionIndex(), 0u);
    }
}

// Files are written in reverse order and expected by path. Tags that a file lacks are passed as
// empty to makeTrackRecord, so the expected records get the same defaults as real ones.
TEST_F(Drop, TracksGetTheirTagsAndAppendAfterTheAlbumWithTheFirstTrackSelected)
{
    addExisting(3);
    ASSERT_TRUE(
        writeMp3(path(QStringLiteral("f/2.mp3")),
                 {{{"TIT2", QStringLiteral("Two")}, {"TPE1", QStringLiteral("Band")}}, {}}));
    ASSERT_TRUE(writeMp3(path(QStringLiteral("f/1.mp3")), {{{"TALB", QStringLiteral("LP")}}, {}}));
    EXPECT_TRUE(drop({QStringLiteral("f")}));
    ASSERT_EQ(bank.count(), 5u);
    EXPECT_EQ(bank.arrangedObjects()[3],
              makeTrackRecord(path(QStringLiteral("f/1.mp3")), {}, {}, QStringLiteral("LP")));
    EXPECT_EQ(bank.arrangedObjects()[4],
              makeTrackRecord(path(QStringLiteral("f/2.mp3")), QStringLiteral("Two"),
                              QStringLiteral("Band"), {}));
    // The first track of the whole album is selected, not the first dropped one, which is at index
    // 3.
    EXPECT_EQ(bank.selectionIndex(), 0u);
}

// Each drop: files and the artwork they embed (0: none, 1: undecodable), and the cover's
// colour afterwards (0: empty).
struct CoverStep {
    // Steps run in order on one cover, so what a step expects can depend on the one before: "no
    // artwork leaves the cover" still finds the red from the first step.
    const char* name;
    std::vector<std::pair<const char*, unsigned>> files;
    unsigned cover;
    // Counted apart from the colour, because a cover set twice to reach the right colour would
    // look correct at the end.
    int changes; // cover changes made by this drop
};

// The search stops at the first track that embeds a picture, decodable or not. In the third step
// a.mp3 has none, b.mp3 has garbage, so the cover is emptied and the green of c.mp3 is not tried.
TEST_F(Drop, FirstArtworkOfEachDropBecomesTheCover)
{
    const std::vector<CoverStep> steps = {
        {"first in path order wins",
         {{"1/b.mp3", 0x0000ff}, {"1/a.mp3", 0xff0000}, {"1/c.mp3", 0}},
         0xff0000,
         1},
        {"no artwork leaves the cover", {{"2/a.mp3", 0}}, 0xff0000, 0},
        {"undecodable first artwork empties it for the whole drop",
         {{"3/a.mp3", 0}, {"3/b.mp3", 1}, {"3/c.mp3", 0x00ff00}},
         0,
         1},
        {"the next drop replaces it again", {{"4/z.mp3", 0x00ff00}}, 0x00ff00, 1},
    };
    for (const CoverStep& step : steps) {
        SCOPED_TRACE(step.name);
        // Takes the part before the first slash, "1" from "1/b.mp3". The files of a step share one
        // folder, and that folder is what gets dropped.
        const QString folder = QString::fromUtf8(step.files.front().first).section(u'/', 0, 0);
        for (const auto& [file, artwork] : step.files) {
            QList<QByteArray> pictures;
            // The value 1 is a marker and must be tested first, since pngData would accept it as a
            // colour and make a valid, nearly black picture.
            if (artwork == 1)
                pictures << QByteArray("garbage, not a picture");
            else if (artwork)
                pictures << pngData(artwork);
            ASSERT_TRUE(writeMp3(path(QString::fromUtf8(file)), {{}, pictures}));
        }
        const int before = pics.changes;
        EXPECT_TRUE(drop({folder}));
        EXPECT_EQ(centreColour(pics.image()), step.cover);
        EXPECT_EQ(pics.changes - before, step.changes);
    }
}

// Tags that arrive from the workers in any order still give the album and the cover in path
// order.
class SlowSource : public MetadataSource {
public:
    // Runs on several worker threads at once. It only reads the artwork map, which the test fills
    // before the first drop, so the map needs no lock.
    Tags read(const QString& path, bool wantArtwork, bool) const override
    {
        // A generator for each thread avoids sharing one between workers, and seeding from the
        // thread id gives them different delays. Waits of 0 to 400 microseconds make reads finish
        // out of order.
        thread_local std::mt19937 random(std::hash<std::thread::id>()(std::this_thread::get_id()));
        QThread::usleep(std::uniform_int_distribution<int>(0, 400)(random));
        // "f/040.mp3" gives "040" and then 40, as toInt reads decimal by default despite the
        // leading zero.
        const int n = path.section(u'/', -1).section(u'.', 0, 0).toInt();
        Tags tags;
        tags.items = {{CommonKey::Title, QString::number(n)}};
        // Artwork is handed over only on request, as the interface allows a caller to ask for the
        // tags alone.
        if (wantArtwork && artwork.contains(n))
            tags.artwork = artwork.value(n);
        ++reads;
        return tags;
    }
    QMap<int, QByteArray> artwork;
    // Atomic because workers increase it together, and mutable because read() is const.
    mutable std::atomic<int> reads{0};
};

TEST_F(Drop, WorkersFinishingInAnyOrderKeepPathOrderAndTheFirstArtwork)
{
    SlowSource source;
    // Track 40 must win although 250 may be read sooner. The junk at 41 would empty the cover if
    // it were mistaken for the first artwork.
    source.artwork = {{250, pngData(0x0000ff)}, {40, pngData(0xff0000)}, {41, "junk"}};
    DropIntake slow(bank, bus, pics, &view, files, source);
    QStringList tree;
    // Padding to three digits makes path order equal to number order; without it "10" would sort
    // before "2".
    for (int i = 0; i < 300; ++i)
        tree << QStringLiteral("f/%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
    make(tree);
    for (int round = 0; round < 3; ++round) {
        bank.removeObjects(bank.arrangedObjects());
        log.clear();
        pics.setImage({});
        // Taken after the cover was cleared, since that call may count as a change as well.
        const int before = pics.changes;
        // Dropped while the drag's reading ahead is still under way, after the first round.
        if (round > 0)
            slow.draggingEntered({path(QStringLiteral("f"))});
        EXPECT_TRUE(slow.performDragOperation({path(QStringLiteral("f"))}));
        EXPECT_EQ(trackPaths(), tree);
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(bank.arrangedObjects()[i].value(TrackKey::Title), QString::number(i));
        ASSERT_EQ(log.size(), 300);
        // The log must be exactly 1 to 300: a batch append with the moves sent afterwards would
        // log 300 each time.
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(log[i], QStringLiteral("move %1").arg(i + 1));
        EXPECT_EQ(centreColour(pics.image()), 0xff0000u);
        // One change and not two: the cover must not be set from track 250 first and then
        // corrected to track 40.
        EXPECT_EQ(pics.changes - before, 1);
    }
}

// Counts the files read, and holds each read while the gate is shut.
class GatedSource : public MetadataSource {
public:
    // A read passes in two stages: it is counted as waiting, then, once the gate is open, as done.
    // Both changes are announced, so waitFor can wait for either. The title is looked up after the
    // gate, so a held read returns the title as it is when it is let through.
    Tags read(const QString& path, bool, bool) const override
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        // Waiting gives up the mutex, so several workers can be held here together and setOpen can
        // still get in.
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
        ++reads_;
        changed_.notify_all();
        Tags tags;
        tags.items = {{CommonKey::Title, titles_.value(path.section(u'/', -1))}};
        return tags;
    }
    void setOpen(bool open)
    {
        // The flag is changed under the same mutex the waiting reads use. Otherwise a read could
        // test the old value, miss the notification and sleep on.
        std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    void setTitle(const QString& name, const QString& title)
    {
        std::lock_guard lock(mutex_);
        titles_.insert(name, title);
    }
    // Until the count of reads (or of reads held at the gate) is at least n.
    bool waitFor(int n, bool held = false) const
    {
        std::unique_lock lock(mutex_);
        // The limit of ten seconds turns a read that does not come into a failed assertion instead
        // of a test that hangs.
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return (held ? waiting_ : reads_) >= n; });
    }
    int reads() const
    {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Open from the start: only the test that needs reads to stand still shuts it.
    bool open_ = true;
    QHash<QString, QString> titles_;
    mutable int waiting_ = 0;
    mutable int reads_ = 0;
};

// Reading ahead may fill only the intake's own store. Until the drop, the album, the selection,
// the cover and the events must be as they were, because the drag may still go elsewhere.
TEST_F(Drop, ADragIsReadWhileItHoversAndChangesNothingBeforeItsDrop)
{
    GatedSource source;
    DropIntake hover(bank, bus, pics, &view, files, source);
    QStringList tree;
    for (int i = 0; i < 20; ++i)
        tree << QStringLiteral("f/%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
    // The cover joins the tree for make(), which writes it empty. It then gets its real content
    // and is taken off the list again, leaving tree as the expected tracks.
    make(tree << QStringLiteral("f/cover.png"));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("f/cover.png")), pngData(0x0000ff)));
    tree.removeLast();
    addExisting(2);
    const int changes = pics.changes;
    hover.draggingEntered({path(QStringLiteral("f"))});
    // All 20 files have been read by now, so the checks below come after the work and do not pass
    // merely because it had not begun.
    ASSERT_TRUE(source.waitFor(20));
    QTest::qWait(20); // time itself: whatever the reading ahead would change has had its chance
    EXPECT_EQ(bank.count(), 2u);
    EXPECT_EQ(bank.selectionIndex(), 1u);
    EXPECT_EQ(pics.changes, changes);
    EXPECT_TRUE(log.isEmpty());

    EXPECT_TRUE(hover.performDragOperation({path(QStringLiteral("f"))}));
    // The count stays at 20. Had the drop read the files again it would be 40.
    EXPECT_EQ(source.reads(), 20) << "the drop takes what was read as the drag hovered";
    EXPECT_EQ(trackPaths().mid(2), tree);
    EXPECT_EQ(log.size(), 21); // a move for each track and one for the folder's cover
    // Two old tracks and 20 new ones make 22. The cover's own Move comes last and adds no track,
    // so it repeats the number of the last track's Move.
    EXPECT_EQ(log.back(), QStringLiteral("move 22"));
    EXPECT_EQ(centreColour(pics.image()), 0x0000ffu);
    EXPECT_EQ(bank.selectionIndex(), 0u);
}

TEST_F(Drop, ADragThatLeavesOrDropsOtherPathsIsReadAgainAndStopsReading)
{
    GatedSource source;
    // Held by pointer so that the test can destroy the intake while reads of a drag may still be
    // ending.
    auto hover = std::make_unique<DropIntake>(bank, bus, pics, &view, files, source);
    make({QStringLiteral("f/a.mp3"), QStringLiteral("g/b.mp3")});
    const QStringList f{path(QStringLiteral("f"))}, g{path(QStringLiteral("g"))};

    // Left: the drop of the same folder later reads it again, as it is then.
    source.setTitle(QStringLiteral("a.mp3"), QStringLiteral("Before"));
    hover->draggingEntered(f);
    // The old title has certainly been read before the drag leaves. If not, a late first read
    // could return "After" and hide a stale result.
    ASSERT_TRUE(source.waitFor(1));
    hover->draggingExited();
    source.setTitle(QStringLiteral("a.mp3"), QStringLiteral("After"));
    EXPECT_TRUE(hover->performDragOperation(f));
    ASSERT_EQ(bank.count(), 1u);
    EXPECT_EQ(bank.arrangedObjects()[0].value(TrackKey::Title), QStringLiteral("After"));

    // Entered with one folder, dropped with another: the other's tracks alone.
    hover->draggingEntered(f);
    EXPECT_TRUE(hover->performDragOperation(g));
    // f/a.mp3 is the track of the earlier drop. It stands here once, so the second reading ahead
    // of f added nothing.
    EXPECT_EQ(trackPaths(), (QStringList{QStringLiteral("f/a.mp3"), QStringLiteral("g/b.mp3")}));

    // A large drag that leaves stops being read: the reads under way end, no more start, and
    // the intake can go at once.
    QStringList tree;
    for (int i = 0; i < 300; ++i)
        tree << QStringLiteral("big/%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
    make(tree);
    const int before = source.reads();
    source.setOpen(false);
    hover->draggingEntered({path(QStringLiteral("big"))});
    // Waits for a read held at the gate, not a finished one: the drag then leaves with at least
    // one read in progress.
    ASSERT_TRUE(source.waitFor(1, true));
    hover->draggingExited();
    // The gate opens only after the drag has left, so a read that starts from here on is one that
    // leaving should have prevented. It must open before the intake is destroyed, or the held
    // reads could not end.
    source.setOpen(true);
    hover.reset();
    // Counted after the intake is gone. If leaving did not stop the work, the difference could run
    // up to the 300 files of the folder.
    EXPECT_LE(source.reads() - before, 3) << "at most one read under way on each thread";
    EXPECT_EQ(bank.count(), 2u);
}

// Notes whether a folder's picture was read on the interface thread.
class PictureThreads : public PosixDropFileSystem {
public:
    // Counts instead of failing, since an assertion here would be raised on whichever thread
    // reads. The file is then read as usual, so the covers in the cases stay real.
    std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes) const override
    {
        // The application object lives on the interface thread, so its thread is the one to
        // compare with. Other pictures are left out because the rule is about folder covers.
        if (FileKinds::isFolderCoverName(path) &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onInterfaceThread;
        return PosixDropFileSystem::readFile(path, maxBytes);
    }
    mutable std::atomic<int> onInterfaceThread{0};
};

// The files of one drop: audio files with the colour of the artwork they embed (0: none, 1:
// undecodable), pictures with theirs (1: not a picture); the cover's colour afterwards (0:
// empty, Kept: as it was) and how often it changed.
constexpr unsigned Kept = 0x777777;
struct FolderCoverCase {
    const char* name;
    std::vector<std::pair<const char*, unsigned>> files;
    // "." means the folder of the case itself.
    Names dropped;
    unsigned cover;
    int changes;
};

// The order of choice is embedded artwork, then a dropped picture, then a folder's picture. Among
// folders, an album's own comes before those of its discs, and within a folder cover, folder,
// front and album are tried in that order. The picture chosen is final: one that does not decode
// empties the cover and no other is tried.
TEST_F(Drop, FolderCoverWhenNoEmbeddedArtworkBecomesTheCover)
{
    // clang-format off
    const std::vector<FolderCoverCase> cases = {
        {.name = "a dropped folder's cover picture",
         .files = {{"a.mp3", 0}, {"cover.jpg", 0x0000ff}}, .dropped = {"."},
         .cover = 0x0000ff, .changes = 1},
        {.name = "embedded artwork first", .files = {{"a.mp3", 0xff0000}, {"cover.png", 0x0000ff}},
         .dropped = {"."}, .cover = 0xff0000, .changes = 1},
        {.name = "embedded artwork of a later track too",
         .files = {{"a.mp3", 0}, {"b.mp3", 0x00ff00}, {"cover.png", 0x0000ff}},
         .dropped = {"."}, .cover = 0x00ff00, .changes = 1},
        {.name = "undecodable embedded artwork still first",
         .files = {{"a.mp3", 1}, {"cover.png", 0x0000ff}}, .dropped = {"."}, .cover = 0,
         .changes = 1},
        {.name = "the folder of a dropped file, any case",
         .files = {{"d/a.mp3", 0}, {"d/Folder.JPEG", 0x0000ff}}, .dropped = {"d/a.mp3"},
         .cover = 0x0000ff, .changes = 1},
        {.name = "a dropped picture first",
         .files = {{"d/a.mp3", 0}, {"d/cover.png", 0x0000ff}, {"x.png", 0x00ff00}},
         .dropped = {"d/a.mp3", "x.png"}, .cover = 0x00ff00, .changes = 1},
        {.name = "cover, folder, front, album in that order; other names are none",
         .files = {{"a.mp3", 0}, {"album.png", 0xff0000}, {"FRONT.png", 0x00ff00}, {"folder.jpg", 0x00ffff}, {"back.png", 0xffff00}, {"cover.gif", 0xff00ff}, {"Cover.PNG", 0x0000ff}, {"cover.jpg/", 0}},
         .dropped = {"."}, .cover = 0x0000ff, .changes = 1},
        {.name = "front before album",
         .files = {{"a.mp3", 0}, {"album.jpg", 0xff0000}, {"Front.png", 0x00ff00}},
         .dropped = {"."}, .cover = 0x00ff00, .changes = 1},
        {.name = "the album's folder before its discs'",
         .files = {{"CD1/a.mp3", 0}, {"CD1/cover.png", 0xff0000}, {"cover.png", 0x0000ff}},
         .dropped = {"."}, .cover = 0x0000ff, .changes = 1},
        {.name = "the first disc in path order with one",
         .files = {{"CD1/a.mp3", 0}, {"CD2/b.mp3", 0}, {"CD3/cover.png", 0x00ff00}, {"CD2/front.png", 0xff0000}},
         .dropped = {"."}, .cover = 0xff0000, .changes = 1},
        {.name = "across dropped items, the first folder in path order",
         .files = {{"b/x.mp3", 0}, {"b/cover.png", 0x00ff00}, {"a/y.mp3", 0}, {"a/album.png", 0xff0000}},
         .dropped = {"b", "a/y.mp3"}, .cover = 0xff0000, .changes = 1},
        {.name = "a folder of pictures alone", .files = {{"cover.png", 0x0000ff}}, .dropped = {"."},
         .cover = 0x0000ff, .changes = 1},
        {.name = "a cover that does not decode empties it, as a dropped one",
         .files = {{"a.mp3", 0}, {"cover.jpg", 1}}, .dropped = {"."}, .cover = 0,
         .changes = 1},
        {.name = "no cover picture: the cover stays",
         .files = {{"a.mp3", 0}, {"scan.png", 0x0000ff}}, .dropped = {"."}, .cover = Kept,
         .changes = 0},
    };
    // clang-format on
    PictureThreads threads;
    // This intake stands in for the fixture's within the test, with the counting file system and
    // 64 as the largest side of a cover.
    DropIntake intake(bank, bus, pics, &view, threads, tags, 64);
    const QString top = root;
    int number = 0;
    for (const FolderCoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        root = top + QStringLiteral("/case%1").arg(++number);
        ASSERT_TRUE(makeFolder(root));
        for (const auto& [file, colour] : c.files) {
            const QString name = QString::fromUtf8(file);
            // Pictures are 200 pixels square, larger than the limit of 64, so the size check below
            // can tell whether they were reduced.
            const QByteArray picture =
                colour == 1 ? QByteArray("not a picture") : pngData(colour, 200);
            // A name with a slash at its end makes a folder, as with "cover.jpg/", which must not
            // be taken for a picture.
            if (name.endsWith(u'/'))
                ASSERT_TRUE(makeFolder(path(name)));
            else if (FileKinds::kindOf(name, LetterCase::Any) == FileKind::Audio)
                ASSERT_TRUE(writeMp3(
                    path(name), {{}, colour ? QList<QByteArray>{picture} : QList<QByteArray>{}}));
            else
                ASSERT_TRUE(writeBytes(path(name), picture));
        }
        bank.removeObjects(bank.arrangedObjects());
        log.clear();
        // Starts from a grey that no file in the cases has. A cover that was left alone can then
        // be told from one that was emptied, which reads as 0.
        pics.setImage([] {
            QImage kept(8, 8, QImage::Format_RGB32);
            kept.fill(Kept);
            return kept;
        }());
        const int before = pics.changes;
        QStringList paths;
        for (const QString& item : names(c.dropped))
            paths << (item == u"." ? root : path(item));
        EXPECT_TRUE(intake.performDragOperation(paths));
        EXPECT_EQ(centreColour(pics.image()), c.cover);
        EXPECT_EQ(pics.changes - before, c.changes);
        if (c.cover != Kept && c.cover != 0) { // read no larger than it is shown
            // The limit holds for embedded, dropped and folder pictures alike, as the cases
            // include a winner of each sort.
            EXPECT_EQ(pics.image().size(), QSize(64, 64));
        }
        // A folder's picture is a change of the album, after its tracks.
        if (c.changes > 0) {
            ASSERT_FALSE(log.isEmpty());
            // The last Move carries the final count, so no track was appended after it. With a
            // folder of pictures alone that is "move 0".
            EXPECT_EQ(log.back(), QStringLiteral("move %1").arg(bank.count()));
        }
    }
    // Checked once after the cases, as the count is carried through all of them. A slow disk would
    // otherwise freeze the window while a cover is read.
    EXPECT_EQ(threads.onInterfaceThread, 0) << "folder pictures are read on the workers";
}

// Covers a failing folder both inside a dropped one and as a dropped item. What comes after it in
// either place, f/z/b.mp3 and d.mp3, must still be added.
TEST_F(Drop, UnreadableFolderIsSkippedAndTheDropGoesOn)
{
    LockedFolders locked;
    DropIntake intakeWithLock(bank, bus, pics, &view, locked, tags);
    make({QStringLiteral("f/a.mp3"), QStringLiteral("f/locked/hidden.mp3"),
          QStringLiteral("f/z/b.mp3"), QStringLiteral("locked/c.mp3"), QStringLiteral("d.mp3")});
    EXPECT_TRUE(intakeWithLock.performDragOperation({path(QStringLiteral("f")),
                                                     path(QStringLiteral("locked")),
                                                     path(QStringLiteral("d.mp3"))}));
    EXPECT_EQ(trackPaths(), (QStringList{QStringLiteral("d.mp3"), QStringLiteral("f/a.mp3"),
                                         QStringLiteral("f/z/b.mp3")}));
}

TEST_F(Drop, FolderWithoutReadPermissionIsSkipped)
{
    // Permission bits do not keep root from listing a folder, so the test would fail for a reason
    // that has nothing to do with the intake.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder; UnreadableFolderIsSkippedAndTheDropGoesOn "
                        "covers the same rule through a failing file system";
    make({QStringLiteral("f/a.mp3"), QStringLiteral("f/closed/b.mp3")});
    ASSERT_EQ(chmod(nativePath(path(QStringLiteral("f/closed"))).constData(), 0), 0);
    EXPECT_TRUE(drop({QStringLiteral("f")}));
    // Given back at once, because a folder that cannot be listed cannot be emptied when the
    // temporary tree is removed.
    chmod(nativePath(path(QStringLiteral("f/closed"))).constData(), 0755);
    EXPECT_EQ(trackPaths(), QStringList{QStringLiteral("f/a.mp3")});
}

// Linux file names are bytes, and these are not valid UTF-8. A plain conversion would put
// replacement characters in their place and the stored path would name no file, so pathFromNative
// and nativePath have to undo each other exactly.
TEST_F(Drop, NamesThatAreNotUtf8OpenTheSameFileAgain)
{
    const QString folder = pathFromNative(QByteArray("caf\xe9"));
    const QString name = folder + u'/' + pathFromNative(QByteArray("\xff\xfe track.mp3"));
    ASSERT_TRUE(writeMp3(path(name), {{{"TIT2", QStringLiteral("Bytes")}}, {}}));
    // The file is reached by listing its folder and as an item of its own, so both ways of
    // obtaining a path are checked.
    EXPECT_TRUE(drop({folder, name}));
    ASSERT_EQ(bank.count(), 2u);
    for (const TrackRecord& record : bank.arrangedObjects()) {
        EXPECT_EQ(nativePath(record.value(TrackKey::Path)),
                  nativePath(root) + "/caf\xe9/\xff\xfe track.mp3");
        EXPECT_EQ(record.value(TrackKey::Title), QStringLiteral("Bytes"));
        // Reads through the stored path, which proves that it opens the file and does not just
        // look the same.
        EXPECT_EQ(readBytes(record.value(TrackKey::Path)), readBytes(path(name)));
    }
}

TEST_F(Drop, TenThousandEntriesAndDamagedFilesAllBecomeTracks)
{
    QStringList expected;
    for (int i = 0; i < 10000; ++i) {
        const QString file = QStringLiteral("big/%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        // Every third file has an ID3 header cut off after 8 of its 10 bytes and the others are
        // empty. Neither kind has readable tags, and neither may be left out.
        ASSERT_TRUE(
            writeBytes(path(file), i % 3 ? QByteArray() : QByteArray("ID3\4\0\0\x7f\x7f", 8)));
        expected << file;
    }
    EXPECT_TRUE(drop({QStringLiteral("big")}));
    EXPECT_EQ(trackPaths(), expected);
    EXPECT_EQ(log.size(), 10000);
    // File 9999 is divisible by 3, so this is one of the damaged ones: it gets the same record as
    // a file without tags.
    EXPECT_EQ(bank.arrangedObjects().back(), makeTrackRecord(path(expected.back()), {}, {}, {}));
}

// What a CUE sheet makes of the files it names, wherever it comes from, and the damaged sheets
// after which the files are taken as they are. Tones last 0.2 s, 15 CD frames.
TEST_F(Drop, CueSheetsTurnTheFilesTheyNameIntoTheirTracks)
{
    // Writes a sheet with one track for each start, titled T1, T2 and so on, under the album
    // "Live". The titles let the expected lists show which track went where.
    auto sheet = [](const char* file, std::initializer_list<const char*> starts) {
        QByteArray text =
            "PERFORMER \"Band\"\nTITLE \"Live\"\nFILE \"" + QByteArray(file) + "\" WAVE\n";
        int number = 0;
        for (const char* start : starts) {
            const QByteArray n = QByteArray::number(++number);
            text +=
                "  TRACK " + n + " AUDIO\n    TITLE \"T" + n + "\"\n    INDEX 01 " + start + "\n";
        }
        return text;
    };
    // Three tracks of five frames each in a tone of 15, so the last start, 10, lies inside the
    // file.
    const QByteArray three = sheet("a.flac", {"00:00:00", "00:00:05", "00:00:10"});
    QByteArray hundred = "FILE \"a.flac\" WAVE\n";
    for (int i = 1; i <= 100; ++i)
        hundred += "TRACK " + QByteArray::number(i) +
                   " AUDIO\nINDEX 01 00:00:" + QByteArray::number(i % 10) + "\n";
    QByteArray crOnly = three;
    crOnly.replace('\n', '\r');
    // The last range has no end, since the track plays to the end of the file.
    const QByteArray asFlac = "a.flac: T1 0-5, a.flac: T2 5-10, a.flac: T3 10-";

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> files; // "*.flac": a tone, tags in value
        Names dropped;
        // A track that comes from no sheet is written without a range, as "b.flac: Unknown", so
        // the text also shows whether a sheet was applied.
        QByteArray tracks; // "file: title start-end", in album order
    };
    // A good sheet replaces its file by the tracks and brings the file in even when only the sheet
    // was dropped; dropping both does not add it twice. A sheet that names a.wav is applied to
    // a.flac beside it. A damaged sheet is ignored as a whole: start 20 lies beyond the 15 frames,
    // so even its first track is not made and a.flac is added once, without a range.
    const std::vector<Case> cases = {
        {"a rip in a folder, among other files",
         {{"r/a.flac", {}}, {"r/a.cue", three}, {"r/b.flac", {}}, {"r/0.flac", {}}},
         {"r"},
         "0.flac: Unknown, " + asFlac + ", b.flac: Unknown"},
        {"the sheet dropped with its file",
         {{"a.flac", {}}, {"a.cue", three}},
         {"a.cue", "a.flac"},
         asFlac},
        {"the sheet dropped alone, in any case",
         {{"a.flac", {}}, {"A.CUE", three}},
         {"A.CUE"},
         asFlac},
        {"a sheet for the WAV file before it was compressed",
         {{"a.flac", {}}, {"a.cue", sheet("a.wav", {"00:00:00", "00:00:07"})}},
         {"a.cue"},
         "a.flac: T1 0-7, a.flac: T2 7-"},
        {"several files, pregap at the end of the file before",
         {{"01.flac", {}},
          {"02.flac", {}},
          {"d.cue", "FILE \"01.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                    "INDEX 00 00:00:10\nFILE \"02.flac\" WAVE\nINDEX 01 00:00:00\n"
                    "TRACK 03 AUDIO\nINDEX 01 00:00:04\n"}},
         {"d.cue", "02.flac"},
         "01.flac: Unknown 0-, 02.flac: Unknown 0-4, 02.flac: Unknown 4-"},
        {"a sheet inside the file",
         {{"e.flac", "CUESHEET=" + sheet("x.wav", {"00:00:00", "00:00:03"})}},
         {"e.flac"},
         "e.flac: T1 0-3, e.flac: T2 3-"},
        {"a sheet beside the file wins over the one inside",
         {{"a.flac", "CUESHEET=" + sheet("a.flac", {"00:00:00", "00:00:03"})}, {"a.cue", three}},
         {"a.flac", "a.cue"},
         asFlac},
        {"a sheet in a WavPack file's APE tag",
         {{"w.wv", "Cuesheet=" + sheet("w.wav", {"00:00:00", "00:00:08"})}},
         {"w.wv"},
         "w.wv: T1 0-8, w.wv: T2 8-"},
        {"CR-only line ends", {{"a.flac", {}}, {"a.cue", crOnly}}, {"a.cue", "a.flac"}, asFlac},
        // Damaged sheets: the files as they are, the sheet never a track.
        {"names no file that exists", {{"a.cue", sheet("gone.flac", {"00:00:00"})}}, {"a.cue"}, ""},
        {"names a file that is no audio",
         {{"a.cue", sheet("a.cue", {"00:00:00"})}, {"a.flac", {}}},
         {"a.cue", "a.flac"},
         "a.flac: Unknown"},
        {"past the end of the file",
         {{"a.flac", {}}, {"a.cue", sheet("a.flac", {"00:00:00", "00:00:20"})}},
         {"a.cue", "a.flac"},
         "a.flac: Unknown"},
        {"times out of order",
         {{"a.flac", {}}, {"a.cue", sheet("a.flac", {"00:00:06", "00:00:02"})}},
         {"a.cue", "a.flac"},
         "a.flac: Unknown"},
        {"no track",
         {{"a.flac", {}}, {"a.cue", "FILE \"a.flac\" WAVE\n"}},
         {"a.cue", "a.flac"},
         "a.flac: Unknown"},
        {"100 tracks",
         {{"a.flac", {}}, {"a.cue", hundred}},
         {"a.cue", "a.flac"},
         "a.flac: Unknown"},
        {"binary junk",
         {{"a.flac", {}}, {"a.cue", "FILE \"a.flac\"" + QByteArray("\0\x01\x02\xff", 4) + three}},
         {"a.cue", "a.flac"},
         "a.flac: Unknown"},
        {"10 MB of text",
         {{"a.flac", {}}, {"a.cue", three + QByteArray(10 << 20, ' ')}},
         {"a.cue", "a.flac"},
         "a.flac: Unknown"},
        {"a bad sheet inside the file",
         {{"e.flac", "CUESHEET=" + sheet("x.wav", {"00:00:00", "00:00:30"})}},
         {"e.flac"},
         "e.flac: Unknown"},
    };
    const QString top = root;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, as a sheet or tone left from another case could be matched with
        // this one's files.
        root = top + QStringLiteral("/cue%1").arg(++number);
        ASSERT_TRUE(makeFolder(root));
        bank.removeObjects(bank.arrangedObjects());
        log.clear();
        for (const auto& [name, content] : c.files) {
            const QString file = path(QString::fromUtf8(name));
            const QString extension = file.section(u'.', -1);
            TagFields fields;
            if (!content.isEmpty() && extension != u"cue") {
                // Splits at the first "=" only, so the sheet that follows the tag's name may
                // contain the sign itself.
                const qsizetype equals = content.indexOf('=');
                fields = {{content.left(equals), QString::fromUtf8(content.mid(equals + 1))}};
            }
            // The extension decides the kind of tag: Vorbis comments in FLAC and APE in WavPack.
            // Anything else, the sheets included, is written byte for byte.
            if (extension == u"flac")
                ASSERT_TRUE(writeXiph(file, fields, {}));
            else if (extension == u"wv")
                ASSERT_TRUE(writeApe(file, fields));
            else
                ASSERT_TRUE(writeBytes(file, content));
        }
        EXPECT_TRUE(drop(names(c.dropped)));
        QStringList tracks;
        for (const TrackRecord& record : bank.arrangedObjects()) {
            QString track = relative(record.value(TrackKey::Path)).section(u'/', -1) +
                            QStringLiteral(": ") + record.value(TrackKey::Title);
            // Only tracks from a sheet have a start. The last track of a file has no end, and its
            // missing value adds nothing, which gives "10-".
            if (record.contains(TrackKey::Start))
                track += u' ' + record.value(TrackKey::Start) + u'-' + record.value(TrackKey::End);
            tracks << track;
        }
        EXPECT_EQ(tracks.join(u", "), QString::fromUtf8(c.tracks));
        // Equal sizes also show that neither a sheet nor a cover sent a Move of its own.
        EXPECT_EQ(log.size(), tracks.size()); // one move after each track
        EXPECT_EQ(bank.selectionIndex(), tracks.isEmpty() ? NoIndex : 0);
        for (const TrackRecord& record : bank.arrangedObjects())
            if (record.contains(TrackKey::Start)) {
                // A title beginning with "T" marks a sheet made by the helper, which names the
                // album "Live". The sheet of the case with several files has no TITLE lines, so
                // its tracks are "Unknown" and their album must be the placeholder, not empty.
                EXPECT_EQ(record.value(TrackKey::Album),
                          record.value(TrackKey::Title).startsWith(u'T') ? QStringLiteral("Live")
                                                                         : UnknownTag);
            }
    }
}
} // namespace
