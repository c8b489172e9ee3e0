#include "playback/TrackLyrics.h"

#include "core/AlbumList.h"
#include "playback/LyricsFollower.h"
#include "playback/LyricsSource.h"
#include "playback/Transport.h"
#include "support/FakeDesktop.h"
#include "support/TransportRig.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
constexpr std::int64_t Ms = 1000;

class FakeTags : public EmbeddedLyricsSource {
public:
    EmbeddedLyrics embeddedLyrics(const QString& path) const override
    {
        ++reads;
        return tags.value(path);
    }
    QMap<QString, EmbeddedLyrics> tags;
    mutable std::atomic<int> reads{0};
};

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList texts(const Lyrics& lyrics)
{
    QStringList out;
    for (const LyricLine& line : lyrics.lines)
        out << QStringLiteral("%1 %2").arg(line.time / Ms).arg(line.text);
    if (!lyrics.text.isEmpty())
        out << lyrics.text;
    return out;
}

TEST(LyricsSource, FirstFoundWins)
{
    QTemporaryDir dir;
    const QString track = dir.filePath(QStringLiteral("Song.flac"));
    FakeTags tags;
    tags.tags[track] = {{{1000 * Ms, QStringLiteral("synced tag")}}, QStringLiteral("text tag")};
    LyricsRequest request{track, {}, 0, -1};

    // The tags' synced lines before their text.
    EXPECT_EQ(texts(findLyrics(request, &tags)), QStringList{QStringLiteral("1000 synced tag")});
    // A tag's text may itself be LRC.
    tags.tags[track] = {{}, QStringLiteral("[00:02.00]lrc in a tag")};
    EXPECT_EQ(texts(findLyrics(request, &tags)), QStringList{QStringLiteral("2000 lrc in a tag")});
    // The file beside the track wins; no tag is read then.
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("Song.lrc")), "[00:03.00]from the file"));
    tags.reads = 0;
    EXPECT_EQ(texts(findLyrics(request, &tags)), QStringList{QStringLiteral("3000 from the file")});
    EXPECT_EQ(tags.reads, 0);
    // A file without anything readable leaves the tags to speak.
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("Song.lrc")), QByteArray(64, '\0')));
    EXPECT_EQ(texts(findLyrics(request, &tags)), QStringList{QStringLiteral("2000 lrc in a tag")});
    EXPECT_TRUE(findLyrics(request, nullptr).isEmpty());
}

TEST(LyricsSource, WhatIsNotALyricsFileIsNotRead)
{
    QTemporaryDir dir;
    FakeTags tags;
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"a folder", [](const QString& p) { return QDir().mkpath(p); }},
        {"a pipe, which would block",
         [](const QString& p) { return mkfifo(QFile::encodeName(p), 0600) == 0; }},
        {"larger than any lyrics",
         [](const QString& p) {
             QFile file(p);
             return file.open(QIODevice::WriteOnly) && file.write("[00:01.00]a\n") > 0 &&
                    file.resize(MaxLyricsFileBytes + 1);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString track = dir.filePath(QStringLiteral("%1.mp3").arg(++n));
        ASSERT_TRUE(c.make(dir.filePath(QStringLiteral("%1.lrc").arg(n)))) << c.name;
        EXPECT_TRUE(findLyrics({track, {}, 0, -1}, &tags).isEmpty()) << c.name;
    }
}

TEST(LyricsSource, ACueTrackTakesItsOwnFileThenItsPartOfTheWholeFiles)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("Album.flac"));
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("Rip.cue")), "FILE \"Album.flac\" WAVE\n"));
    // Track 2 plays from 60 s to 120 s of the file.
    const LyricsRequest second{image, {60 * 75, 120 * 75}, 2, 60'000 * Ms};
    EXPECT_EQ(lyricsFileCandidates(second),
              (QStringList{dir.filePath(QStringLiteral("Album.02.lrc")),
                           dir.filePath(QStringLiteral("Rip.02.lrc")),
                           dir.filePath(QStringLiteral("Album.lrc"))}));

    // The whole file's lines inside the part, from its start; the line sung as it starts from 0.
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("Album.lrc")),
                      "[00:10.00]one\n[00:55.00]two\n[01:05.00]three\n[01:59.00]four\n"
                      "[02:00.00]five\n"));
    EXPECT_EQ(texts(findLyrics(second, nullptr)),
              (QStringList{QStringLiteral("0 two"), QStringLiteral("5000 three"),
                           QStringLiteral("59000 four")}));
    // The sheet's own file for the track wins, its times the track's own.
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("Rip.02.lrc")), "[00:01.00]own"));
    EXPECT_EQ(texts(findLyrics(second, nullptr)), QStringList{QStringLiteral("1000 own")});

    // Tags of the file are cut the same way.
    FakeTags tags;
    tags.tags[image] = {{{30'000 * Ms, QStringLiteral("a")}, {90'000 * Ms, QStringLiteral("b")}},
                        {}};
    const LyricsRequest first{image, {0, 60 * 75}, 1, 60'000 * Ms};
    QFile::remove(dir.filePath(QStringLiteral("Album.lrc")));
    EXPECT_EQ(texts(findLyrics(first, &tags)), QStringList{QStringLiteral("30000 a")});
}

TEST(LyricsSource, ACueTracksNumberIsItsPlaceAmongItsFilesTracks)
{
    auto cue = [](const char* path, int start) {
        TrackRecord r = makeTrackRecord(QString::fromLatin1(path), {}, {}, {});
        r.insert(TrackKey::Start, QString::number(start));
        return r;
    };
    const TrackRecords album{cue("/a.flac", 0),
                             makeTrackRecord(QStringLiteral("/x.mp3"), {}, {}, {}),
                             cue("/a.flac", 900), cue("/b.flac", 0), cue("/a.flac", 300)};
    EXPECT_EQ(TrackLyrics::cueTrackNumber(album, album[0]), 1);
    EXPECT_EQ(TrackLyrics::cueTrackNumber(album, album[4]), 2);
    EXPECT_EQ(TrackLyrics::cueTrackNumber(album, album[2]), 3);
    EXPECT_EQ(TrackLyrics::cueTrackNumber(album, album[3]), 1);

    // The sheet's own number wins: a second FILE numbers on, and a removed track leaves the
    // others theirs.
    TrackRecord second = cue("/b.flac", 300);
    second.insert(TrackKey::CueTrack, QStringLiteral("12"));
    EXPECT_EQ(TrackLyrics::cueTrackNumber({second}, second), 12);
    TrackRecord unusable = cue("/b.flac", 300);
    unusable.insert(TrackKey::CueTrack, QStringLiteral("x"));
    EXPECT_EQ(TrackLyrics::cueTrackNumber({unusable}, unusable), 1);
}

struct Rig : TransportRig {
    Rig()
    {
        for (const char* name : {"a", "b"})
            bank.addObject(makeTrackRecord(QStringLiteral("/music/%1.mp3").arg(QLatin1String(name)),
                                           QString::fromLatin1(name), {}, {}));
        factory.defaultLength = 10'000 * Ms;
    }
    // Answers for the track named in the request, after `delay` for track a.
    Lyrics read(const LyricsRequest& request)
    {
        requests << request;
        ++reading;
        if (request.path.endsWith(u"a.mp3"))
            QThread::msleep(delay);
        return readLrc(request.path.endsWith(u"a.mp3")
                           ? u"[00:00.10]a one\n[00:00.20]a two\n[00:05.00]a three"
                           : u"[00:01.00]b one");
    }
    QList<LyricsRequest> requests; // on the lyrics thread, read after a result came
    std::atomic<int> reading{0};   // reads begun
    unsigned long delay = 0;
    TrackLyrics lyrics{bank, transport, [this](const LyricsRequest& r) { return read(r); }};
    LyricsFollower follower{lyrics, transport};
};

TEST(TrackLyrics, ReadOncePerTrackThatStartsAndOnlyTheLatestArrive)
{
    Rig rig;
    QSignalSpy changed(&rig.lyrics, &TrackLyrics::changed);
    // Selecting a track reads nothing: only a player does.
    rig.bank.setSelectionIndex(1);
    rig.bank.setSelectionIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.requests.isEmpty());

    // Every lyrics shown. One reader takes the requests in turn and its answers arrive in
    // order: a's late answer comes before b's.
    QList<QStringList> shown;
    QObject::connect(&rig.lyrics, &TrackLyrics::changed,
                     [&] { shown << texts(rig.lyrics.lyrics()); });
    rig.delay = 100;
    rig.transport.whip(nullptr); // a starts, slowly read
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.reading > 0; }));
    rig.transport.skip(nullptr); // b follows while a is read
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.lyrics.lyrics().isEmpty(); }));
    const QStringList b{QStringLiteral("1000 b one")};
    EXPECT_EQ(texts(rig.lyrics.lyrics()), b);
    for (const QStringList& lyrics : shown)
        EXPECT_TRUE(lyrics.isEmpty() || lyrics == b) << "a's late answer was shown";
    ASSERT_EQ(rig.requests.size(), 2);
    EXPECT_EQ(rig.requests.last().path, QStringLiteral("/music/b.mp3"));
    EXPECT_EQ(rig.requests.last().length, 10'000 * Ms);
    const qsizetype read = rig.requests.size();
    EXPECT_TRUE(rig.lyrics.areOf(rig.bank.arrangedObjects()[1]));
    EXPECT_FALSE(rig.lyrics.areOf(rig.bank.arrangedObjects()[0]));

    // Pause and resume keep the player: nothing read again, and the lyrics stay (a new read
    // would take them away until it answers).
    const qsizetype changes = changed.count();
    rig.transport.whip(nullptr);
    rig.transport.whip(nullptr);
    EXPECT_EQ(changed.count(), changes);
    EXPECT_EQ(texts(rig.lyrics.lyrics()), b);
    // Stopped: no lyrics.
    rig.transport.dead();
    EXPECT_TRUE(rig.lyrics.lyrics().isEmpty());
    // Played again: a new player, read once.
    rig.transport.whip(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.lyrics.lyrics().isEmpty(); }));
    EXPECT_EQ(rig.requests.size(), read + 1);
}

// The next CUE track of the same file may come with a player at the same address and the same
// path: its part tells it apart, and its place in the file gives its number.
TEST(TrackLyrics, EachCueTrackOfAFileHasItsOwn)
{
    TransportRig rig;
    for (int start : {0, 4500}) {
        TrackRecord record = makeTrackRecord(QStringLiteral("/music/rip.flac"), {}, {}, {});
        record.insert(TrackKey::Start, QString::number(start));
        if (start == 0)
            record.insert(TrackKey::End, QStringLiteral("4500"));
        rig.bank.addObject(record);
    }
    QList<LyricsRequest> requests;
    TrackLyrics lyrics{rig.bank, rig.transport, [&requests](const LyricsRequest& r) {
                           requests << r;
                           return readLrc(
                               QStringLiteral("[00:00.00]part %1").arg(r.cueTrackNumber));
                       }};
    rig.transport.whip(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lyrics.lyrics().isEmpty(); }));
    EXPECT_EQ(lyrics.lyrics().lines.front().text, QStringLiteral("part 1"));
    rig.transport.skip(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !lyrics.lyrics().isEmpty() && lyrics.lyrics().lines.front().text.endsWith(u'2');
    }));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].range, (TrackRange{4500, -1}));
    EXPECT_TRUE(lyrics.areOf(rig.bank.arrangedObjects()[1]));
    EXPECT_FALSE(lyrics.areOf(rig.bank.arrangedObjects()[0]));
}

TEST(LyricsFollower, ATimerToTheNextLineOnlyWhilePlayingAndShown)
{
    Rig rig;
    rig.transport.whip(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.lyrics.lyrics().isEmpty(); }));
    FakePlayer& player = *rig.factory.last;
    EXPECT_FALSE(rig.follower.isWaiting()); // hidden: nothing followed
    EXPECT_EQ(rig.follower.line(), -1);

    QSignalSpy lines(&rig.follower, &LyricsFollower::lineChanged);
    player.position = 50 * Ms;
    rig.follower.setActive(true);
    EXPECT_TRUE(rig.follower.isWaiting());
    // The timer comes at 100 ms of the player's time; the player lags, so it waits again.
    const int asked = player.positionReads;
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.positionReads > asked; }, 5000))
        << "the timer came and asked the player where it is";
    EXPECT_EQ(rig.follower.line(), -1);
    EXPECT_TRUE(rig.follower.isWaiting());
    player.position = 150 * Ms;
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.follower.line() == 0; }, 1000));

    // Paused: the line stays, no timer.
    rig.transport.whip(nullptr);
    EXPECT_FALSE(rig.follower.isWaiting());
    EXPECT_EQ(rig.follower.line(), 0);
    // A seek moves the line at once, paused too.
    rig.transport.seek(5'500 * Ms);
    EXPECT_EQ(rig.follower.line(), 2);
    rig.transport.whip(nullptr);
    EXPECT_FALSE(rig.follower.isWaiting()); // the last line: nothing to wait for
    rig.transport.seek(150 * Ms);
    EXPECT_EQ(rig.follower.line(), 0);
    EXPECT_TRUE(rig.follower.isWaiting());
    // Hidden: no timer; stopped: no line.
    rig.follower.setActive(false);
    EXPECT_FALSE(rig.follower.isWaiting());
    rig.follower.setActive(true);
    rig.transport.dead();
    EXPECT_FALSE(rig.follower.isWaiting());
    EXPECT_EQ(rig.follower.line(), -1);
    // Once per change of line, never more: 0, 2, 0, -1 (hidden), 0 (shown), -1 (stopped).
    EXPECT_EQ(lines.count(), 6);
}
} // namespace
