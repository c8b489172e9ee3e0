// Coming back to the same place: the state's coding (round trip, corrupt input, another
// version, the cap on documents) and what is recorded and restored, over a real album list,
// transport and document side with fake players and a fake store.
#include "documents/Resume.h"

#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "documents/AlbumDocument.h"
#include "documents/DocumentControl.h"
#include "documents/StateStore.h"
#include "playback/NowPlaying.h"
#include "playback/Transport.h"
#include "support/FakeDesktop.h"
#include "support/TransportRig.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
TrackRecord track(const QString& path, const char* title)
{
    return makeTrackRecord(path, QString::fromUtf8(title), QStringLiteral("Ann"), {});
}

TEST(ResumeState, EveryKindOfStateComesBackAsItWasWritten)
{
    // The states cover a titled album with remembered places, an untitled one with an empty path,
    // and no album at all. Among the places are a path outside ASCII, a position of 0 and one with
    // a start, 13500, which must not be lost.
    ResumeState document;
    document.album = ResumeState::Album{
        QStringLiteral("/a/B.album"), {}, {2, QStringLiteral("/m/3.mp3"), 61'500'000}};
    document.remember(QStringLiteral("/a/B.album"), document.album->place);
    document.remember(QStringLiteral("/a/Ä ☃.album"), {0, QStringLiteral("/m/x.flac"), 0});
    document.remember(QStringLiteral("/a/C.album"),
                      {1, QStringLiteral("/m/rip.flac"), 7, QStringLiteral("13500")});

    ResumeState untitled;
    untitled.album = ResumeState::Album{{}, {}, {1, QStringLiteral("/m/2.mp3"), 5}};
    // The second record has no title and carries a key of its own, "extra", so the coding has to
    // keep what it doesn't know and add nothing.
    const TrackRecords tracks{track(QStringLiteral("/m/1.mp3"), "One"),
                              TrackRecord{{TrackKey::Path, QStringLiteral("/m/2.mp3")},
                                          {QStringLiteral("extra"), QStringLiteral("kept")}}};

    for (const ResumeState& state : {document, untitled, ResumeState{}}) {
        const std::optional<ResumeState> back = decodeResumeState(encodeResumeState(state));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, state);
    }
    EXPECT_EQ(decodeResumeTracks(encodeResumeTracks(tracks)), tracks);
}

TEST(ResumeState, AnythingButAStateOfThisVersionIsRefused)
{
    // One bad entry refuses the whole state; it isn't skipped. A track must be a whole number from
    // 0 up, so -1 and 0.5 fail, a position can't be negative, and a document's path can't be
    // empty. The same goes for the album, which is also refused when it has just a place and no
    // document.
    const char* const cases[] = {
        "",
        "{",
        "[]",
        "null",
        R"({"documents":[]})",               // no version
        R"({"version":2,"documents":[]})",   // another version
        R"({"version":"1","documents":[]})", // the version as text
        R"({"version":1})",                  // no documents
        R"({"version":1,"documents":[{"document":"/a","track":0,"path":"/m"}]})", // no position
        R"({"version":1,"documents":[{"document":"/a","track":-1,"path":"/m","position":0}]})",
        R"({"version":1,"documents":[{"document":"/a","track":0.5,"path":"/m","position":0}]})",
        R"({"version":1,"documents":[{"document":"","track":0,"path":"/m","position":0}]})",
        R"({"version":1,"documents":[7]})",
        R"({"version":1,"documents":[],"album":{"track":0,"path":"/m","position":0}})",
        R"({"version":1,"documents":[],"album":{"document":"/a","track":0,"path":"/m","position":-5}})",
    };
    for (const char* bytes : cases)
        EXPECT_FALSE(decodeResumeState(QByteArray(bytes))) << bytes;
    // A track list must hold at least one track, and each needs a path that is text: a record with
    // just a title fails, and so does the number 3 as a path.
    const char* const tracks[] = {"", R"({"version":2,"tracks":[{"path":"/m"}]})",
                                  R"({"version":1,"tracks":[]})",
                                  R"({"version":1,"tracks":[{"title":"no path"}]})",
                                  R"({"version":1,"tracks":[{"path":3}]})"};
    for (const char* bytes : tracks)
        EXPECT_FALSE(decodeResumeTracks(QByteArray(bytes))) << bytes;
}

TEST(ResumeState, KeepsTheHundredDocumentsOpenedLast)
{
    ResumeState state;
    // These are 101 documents, one more than is kept, so /d/0.album drops out. The newest is put
    // first, which leaves /d/100.album at the front.
    for (int i = 0; i < 101; ++i)
        state.remember(QStringLiteral("/d/%1.album").arg(i), {i, {}, i});
    ASSERT_EQ(state.documents.size(), ResumeState::MaxDocuments);
    EXPECT_EQ(state.placeIn(QStringLiteral("/d/0.album")), std::nullopt) << "the oldest went";
    EXPECT_EQ(state.documents.first().path, QStringLiteral("/d/100.album"));
    state.remember(QStringLiteral("/d/1.album"), {7, {}, 7}); // opened again: the newest
    EXPECT_EQ(state.documents.first().path, QStringLiteral("/d/1.album"));
    EXPECT_EQ(state.documents.size(), ResumeState::MaxDocuments);
    // Opening it again replaces the place: row 1 from the loop becomes row 7.
    EXPECT_EQ(state.placeIn(QStringLiteral("/d/1.album"))->track, 7);
    const std::optional<ResumeState> back = decodeResumeState(encodeResumeState(state));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->documents.size(), ResumeState::MaxDocuments);
}

TEST(ResumeState, APlaceNamesItsTrackWhereverTheRowWent)
{
    // Rows 1 and 2 hold the same path, so the noted row has to be tried before any search. {2,
    // /m/b} stays at 2, while {0, /m/b} finds /m/a in row 0 and goes to the first match, row 1.
    // Row 9 lies outside the three records and must not be read, but the path is still searched
    // for.
    const TrackRecords records{track(QStringLiteral("/m/a"), "A"),
                               track(QStringLiteral("/m/b"), "B"),
                               track(QStringLiteral("/m/b"), "B again")};
    EXPECT_EQ(resumeRow(records, {2, QStringLiteral("/m/b"), 0}), 2) << "its own row";
    EXPECT_EQ(resumeRow(records, {0, QStringLiteral("/m/b"), 0}), 1) << "the first that holds it";
    EXPECT_EQ(resumeRow(records, {9, QStringLiteral("/m/a"), 0}), 0) << "past the end";
    EXPECT_EQ(resumeRow(records, {0, QStringLiteral("/m/gone"), 0}), std::nullopt);

    // Parts of one file share the path: the start tells them apart.
    auto part = [](const char* start) {
        TrackRecord record = track(QStringLiteral("/m/rip.flac"), "part");
        record.insert(TrackKey::Start, QString::fromLatin1(start));
        return record;
    };
    // Rows 0 and 1 are parts with a start, and row 2 is the whole file without one.
    const TrackRecords parts{part("0"), part("750"), track(QStringLiteral("/m/rip.flac"), "all")};
    const QString rip = QStringLiteral("/m/rip.flac");
    EXPECT_EQ(resumeRow(parts, {0, rip, 0, QStringLiteral("750")}), 1) << "moved";
    EXPECT_EQ(resumeRow(parts, {0, rip, 0, QStringLiteral("0")}), 0);
    // A place without a start is not the same as one with start 0: it passes over row 0 and
    // matches row 2. A start that no row has, such as 9, finds nothing and doesn't fall back to
    // another row with the same path.
    EXPECT_EQ(resumeRow(parts, {0, rip, 0}), 2) << "the whole file is no part of it";
    EXPECT_EQ(resumeRow(parts, {0, rip, 0, QStringLiteral("9")}), std::nullopt);
}

// Keeps the saved bytes by name, so several sessions can follow one another on the same store. It
// also counts the saves, which lets a test notice a write that wasn't needed.
class MemoryStore : public StateStore {
public:
    // A name that was never saved gives nullopt, which the caller can tell from a file saved
    // empty.
    std::optional<QByteArray> load(const QString& name) const override
    {
        if (!files.contains(name))
            return std::nullopt;
        return files.value(name);
    }
    bool save(const QString& name, const QByteArray& bytes) override
    {
        files.insert(name, bytes);
        ++saves;
        return true;
    }
    QMap<QString, QByteArray> files;
    int saves = 0;
};

// One session of the player: album, transport, document side and resume over a store that
// outlives it.
struct Session : TransportRig {
    explicit Session(MemoryStore& store) : resume(bank, transport, documents, desktop.pics, store)
    {
        bus.addObserver(Events::Read, [this](const Event&) { transport.dead(); });
        // Posting Move marks the window as edited, so a test can make an edit without a real drop.
        bus.addObserver(Events::Move,
                        [this](const Event&) { desktop.window.setDocumentEdited(true); });
        // With these hooks a test just shows documents: resume hears that an album is about to go,
        // and which document has been opened, as part of the same call.
        documents.setAlbumHooks([this] { resume.albumWillGo(); },
                                [this](const QString& path) { resume.documentOpened(path); });
    }
    // Plays the row and leaves it paused at the place.
    void pauseAt(Index row, std::int64_t position)
    {
        // Each whip toggles. The first plays the selected row and makes factory.last its player,
        // the position is set on that player, and the second pauses it. The transport must not be
        // playing on entry, or the first call would pause instead.
        bank.setSelectionIndex(row);
        transport.whip(&user);
        factory.last->position = position;
        transport.whip(&user);
        // No event loop runs in the tests, so events queued on the way are delivered here, before
        // the caller records or looks at anything.
        QCoreApplication::sendPostedEvents();
    }

    // The order of these members matters: documents takes bus, and resume refers to documents, so
    // each has to be declared after what it uses. Destruction runs the other way and takes resume
    // first.
    EventBus bus;
    DocumentControl documents{bank, bus, desktop.desktop, [] {}};
    NowPlaying marks{bank, transport}; // the play mark names the player's row
    Resume resume;
};

class Resuming : public ::testing::Test {
protected:
    QString file(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile(path).open(QIODevice::WriteOnly); // the track's file is there
        return path;
    }
    TrackRecords album(const QString& prefix, int count)
    {
        TrackRecords records;
        for (int i = 0; i < count; ++i)
            records << track(file(QStringLiteral("%1%2.wav").arg(prefix).arg(i)), "T");
        return records;
    }
    QString document(const QString& name, const TrackRecords& records)
    {
        const QString path = dir.filePath(name);
        // writeAlbumDocument gives a false result when the document was written, hence
        // EXPECT_FALSE.
        EXPECT_FALSE(writeAlbumDocument(path, records));
        return path;
    }

    QTemporaryDir dir;
    MemoryStore store;
};

TEST_F(Resuming, AnUntitledAlbumComesBackUntitledUneditedAndPausedAtItsPlace)
{
    const TrackRecords tracks = album(QStringLiteral("u"), 3);
    {
        // The inner block ends the first session before the next is built, so just the store and
        // the files on disk carry over, as between two launches.
        Session first(store);
        first.bank.addObjects(tracks);
        first.bus.post(Events::Move); // a drop is an edit
        first.pauseAt(1, 42'000'000);
        first.resume.record();
    }
    Session next(store);
    ASSERT_TRUE(next.resume.reopen());
    EXPECT_EQ(next.bank.arrangedObjects(), tracks);
    EXPECT_EQ(next.documents.currentAlbumPath(), std::nullopt) << "untitled";
    EXPECT_FALSE(next.desktop.window.isDocumentEdited()) << "nothing claimed as saved";
    EXPECT_EQ(next.bank.selectionIndex(), 1u);
    // Coming back takes two steps. reopen() restores the rows and the selection, and playerReady()
    // then makes the paused player at the kept position.
    EXPECT_EQ(next.factory.created.size(), 0) << "no player before the engine is in";

    next.resume.playerReady();
    EXPECT_EQ(next.transport.state(), Transport::State::Paused);
    ASSERT_NE(next.factory.last, nullptr);
    EXPECT_EQ(next.factory.last->path(), tracks[1].value(TrackKey::Path));
    EXPECT_EQ(next.transport.position(), 42'000'000);
    next.transport.whip(&next.user); // Space goes on from there
    EXPECT_EQ(next.transport.state(), Transport::State::Playing);
    // Playing on must use the player that was made paused. A second one would show as 2 here.
    EXPECT_EQ(next.factory.created.size(), 1);
}

// Parts of one file: the place is the part that played last, after Next from the part before.
TEST_F(Resuming, APartOfAFileComesBackAtItsPlaceNotAnotherPartOfTheFile)
{
    const QString rip = file(QStringLiteral("rip.flac"));
    TrackRecords parts;
    for (const char* start : {"0", "750", "4500"}) {
        TrackRecord record = track(rip, start);
        record.insert(TrackKey::Start, QString::fromLatin1(start));
        parts << record;
    }
    {
        Session first(store);
        first.bank.addObjects(parts);
        first.bank.setSelectionIndex(1);
        first.transport.whip(&first.user);
        // Playing starts in row 1 and skip moves it to row 2, the part with start 4500. The
        // position set next belongs to that part, so the place must name it and not the part that
        // was played first.
        first.transport.skip(&first.user);
        first.factory.last->position = 3'000'000;
        first.transport.whip(&first.user);
        QCoreApplication::sendPostedEvents();
        first.resume.record();
    }
    Session next(store);
    ASSERT_TRUE(next.resume.reopen());
    EXPECT_EQ(next.bank.selectionIndex(), 2u);
    next.resume.playerReady();
    ASSERT_NE(next.factory.last, nullptr);
    // All three rows share one path, so comparing paths would pass for the wrong part. The source
    // is compared instead.
    EXPECT_EQ(next.factory.last->source(), TrackSource::of(parts[2]));
    EXPECT_EQ(next.transport.position(), 3'000'000);
}

TEST_F(Resuming, ADocumentComesBackAndEachDocumentAtItsOwnPlace)
{
    // A has rows 0 to 2 and B has rows 0 to 3. The places differ in both row and position, so a
    // mix-up between the documents would show.
    const QString a = document(QStringLiteral("A.album"), album(QStringLiteral("a"), 3));
    const QString b = document(QStringLiteral("B.album"), album(QStringLiteral("b"), 4));
    {
        Session first(store);
        first.documents.show(a);
        first.pauseAt(2, 7'000'000);
        first.documents.show(b); // A's place is kept as B comes
        first.pauseAt(3, 9'000'000);
        // The session ends with B open, which makes B the album that reopen() brings back. A's
        // place is kept only among the remembered documents.
        QCoreApplication::sendPostedEvents();
        first.resume.record();
    }
    Session next(store);
    ASSERT_TRUE(next.resume.reopen());
    next.resume.playerReady();
    EXPECT_EQ(next.documents.currentAlbumPath(), b);
    EXPECT_EQ(next.bank.selectionIndex(), 3u);
    EXPECT_EQ(next.transport.position(), 9'000'000);

    // This session never played A, so its place can come only from the store. The player is
    // already in, and showing A leaves the transport paused there without another playerReady().
    next.documents.show(a);
    EXPECT_EQ(next.bank.selectionIndex(), 2u);
    EXPECT_EQ(next.transport.state(), Transport::State::Paused);
    EXPECT_EQ(next.transport.position(), 7'000'000);
    EXPECT_FALSE(next.desktop.sheets.isOpen());
}

TEST_F(Resuming, AGoneOrUnreadableDocumentIsForgottenSilently)
{
    const QString gone = document(QStringLiteral("Gone.album"), album(QStringLiteral("g"), 2));
    const QString broken = document(QStringLiteral("Broken.album"), album(QStringLiteral("k"), 2));
    // Two ways to lose a document: one file is removed, the other is cut to zero bytes and so
    // exists but can't be read as an album.
    for (const QString& path : {gone, broken}) {
        {
            Session first(store);
            first.documents.show(path);
            first.pauseAt(1, 1'000'000);
            first.resume.record();
        }
        if (path == gone)
            QFile::remove(path);
        else
            QFile(path).open(QIODevice::WriteOnly | QIODevice::Truncate);
        {
            Session next(store);
            EXPECT_FALSE(next.resume.reopen()) << qPrintable(path);
            EXPECT_EQ(next.bank.count(), 0u);
            EXPECT_FALSE(next.desktop.sheets.isOpen()) << "no alert";
        }
        // The second session never calls record(), yet the stored state must have lost both the
        // album and the document's place. Otherwise the next launch would try the same path again.
        const std::optional<ResumeState> state =
            decodeResumeState(store.files.value(QStringLiteral("resume")));
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->album);
        EXPECT_EQ(state->placeIn(path), std::nullopt);
    }
}

TEST_F(Resuming, AnUntitledAlbumWhoseFilesWentOpensAndSaysSoWhenPlayed)
{
    TrackRecords tracks = album(QStringLiteral("w"), 2);
    {
        Session first(store);
        first.bank.addObjects(tracks);
        first.pauseAt(1, 3'000'000);
        first.resume.record();
    }
    for (const TrackRecord& record : tracks)
        QFile::remove(record.value(TrackKey::Path));
    Session next(store);
    // The files are removed from disk and the fake factory is told the same paths are missing, so
    // both sides agree.
    next.factory.missing = {tracks[0].value(TrackKey::Path), tracks[1].value(TrackKey::Path)};
    ASSERT_TRUE(next.resume.reopen());
    next.resume.playerReady();
    // Unlike a lost document, an untitled album still opens: its tracks are kept in the store and
    // don't depend on the audio files.
    EXPECT_EQ(next.bank.arrangedObjects(), tracks);
    EXPECT_EQ(next.bank.selectionIndex(), 1u);
    // With the file gone there is nothing to pause, so the state is Stopped even though the row is
    // selected. The alert waits for the first attempt to play.
    EXPECT_EQ(next.transport.state(), Transport::State::Stopped);
    EXPECT_FALSE(next.desktop.sheets.isOpen()) << "nothing said until it is played";
    next.transport.whip(&next.user);
    ASSERT_NE(next.desktop.sheets.alert(), nullptr);
    EXPECT_EQ(next.desktop.sheets.alert()->messageText, QStringLiteral("Missing Audio Files"));
}

TEST_F(Resuming, ACorruptStateOrOneOfAnotherVersionIsIgnoredAndReplaced)
{
    // The first is JSON cut off in the middle of a word; the second parses but carries version 9.
    for (const QByteArray& bytes :
         {QByteArray("{\"version\":1,\"documents\":[tru"),
          QByteArray(R"({"version":9,"album":{"document":"/x.album"},"documents":[]})")}) {
        // Assigning the whole map also clears what the pass before saved, so each input starts
        // with nothing else in the store.
        store.files = {{QStringLiteral("resume"), bytes}};
        Session session(store);
        EXPECT_FALSE(session.resume.reopen());
        // After the refusal the session works like a fresh one: the new untitled album is recorded
        // over the bad bytes, and the state can be decoded again.
        session.bank.addObjects(album(QStringLiteral("c"), 1));
        session.resume.record();
        ASSERT_TRUE(decodeResumeState(store.files.value(QStringLiteral("resume"))));
        EXPECT_TRUE(decodeResumeState(store.files.value(QStringLiteral("resume")))->album);
    }
}

TEST_F(Resuming, NothingIsWrittenWhenNothingChanged)
{
    Session session(store);
    session.bank.addObjects(album(QStringLiteral("n"), 2));
    session.resume.record();
    const int saves = store.saves;
    EXPECT_EQ(saves, 2) << "the place and the untitled album's tracks";
    // Album and place are as they were at the first record(), so neither call may reach the store.
    session.resume.record();
    session.resume.record();
    EXPECT_EQ(store.saves, saves);
    session.pauseAt(1, 5'000'000); // a new place: the place alone
    session.resume.record();
    // That makes 3 saves in all. The tracks haven't changed, so they aren't written again with the
    // new place.
    EXPECT_EQ(store.saves, saves + 1);
}
} // namespace
