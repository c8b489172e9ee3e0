/*
 * Drives an AppDelegate over a real AlbumList and EventBus with a FakeDesktop, and checks what
 * quitting, clearing, opening and saving do to the album, the files and the edited mark. A test
 * changes the list and posts Events::Move, calls a delegate method, then answers the sheet that is
 * up with fake.sheets.finish(). That answer starts the next step, which may be a write, another
 * sheet or the end of the action, so the calls must follow the order in which a user would cause
 * them. Documents live in a temporary folder and are read back from there to prove what was
 * written.
 */
#include "app/AppDelegate.h"
#include "core/AlbumList.h"
#include "core/NativePath.h"
#include "documents/AlbumDocument.h"
#include "support/FakeDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// The source texts of the buttons; the fake localizer gives a text back as it is unless a test
// inserts a translation for it.
const QString SaveText = QStringLiteral("Save");
const QString CancelText = QStringLiteral("Cancel");
const QString DontSaveText = QStringLiteral("Don't Save");
// An alert is answered by button position, so these three must stay in the order of the button
// list in expectConfirmation().
constexpr int Save = AlertFirstButtonReturn;
constexpr int Cancel = AlertSecondButtonReturn;
constexpr int DontSave = AlertThirdButtonReturn;

// The delegate is declared last because it is built from the members above it; C++ destroys
// members in reverse order, so it also goes before the list, the bus and the desktop.
struct Documents : ::testing::Test {
    QTemporaryDir dir;
    AlbumList bank;
    EventBus bus;
    FakeDesktop fake;
    // Raised by the callback given to the delegate in place of a real exit, so a test can go on
    // after a quit and count how many there were.
    int quits = 0;
    // Counts Events::Read, which the tests expect once when the album is cleared or replaced and
    // not at all when such an action is abandoned.
    int reads = 0;
    AppDelegate delegate{bank, bus, fake.desktop, [this] { ++quits; }};

    Documents()
    {
        // Registered before launching ends, so a Read posted during launch would be counted too.
        // Tests that check reads without resetting it rely on launch posting none.
        bus.addObserver(Events::Read, [this](const Event&) { ++reads; });
        delegate.applicationDidFinishLaunching();
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    // A track dropped by the user: appended, then "move".
    void drop(const QString& name, const QString& album = QStringLiteral("Blue"))
    {
        // No file is made at this path: the tests compare records and titles and never play the
        // track.
        bank.addObject(makeTrackRecord(QStringLiteral("/music/") + name, name,
                                       QStringLiteral("Artist"), album));
        // Posted after the list has changed, so an observer that looks at the list finds the new
        // track there.
        bus.post(Events::Move);
    }

    // A document on disk with the given track names.
    QString document(const QString& name, const QStringList& tracks)
    {
        TrackRecords records;
        for (const QString& track : tracks)
            records << makeTrackRecord(QStringLiteral("/music/") + track, track, {}, {});
        const QString path = file(name);
        // The result is false in a condition when the write succeeded. EXPECT is used because
        // ASSERT returns without a value and cannot stand in a function that returns a string.
        EXPECT_FALSE(writeAlbumDocument(path, records));
        return path;
    }

    // Keeps the order of the list, so comparing it checks the sequence of the tracks as well as
    // their names.
    QStringList titles() const
    {
        QStringList out;
        for (const TrackRecord& record : bank.arrangedObjects())
            out << record.value(TrackKey::Title);
        return out;
    }

    // Reads the file afresh instead of asking the delegate, so it shows what a save really put on
    // disk.
    QStringList titlesIn(const QString& path) const
    {
        QStringList out;
        for (const TrackRecord& record : readAlbumDocument(path).records)
            out << record.value(TrackKey::Title);
        return out;
    }

    bool edited() const { return fake.window.isDocumentEdited(); }
    // Gives an empty string when the album has no path; tests for an untitled album ask
    // currentAlbumPath().has_value() instead.
    QString path() const { return delegate.currentAlbumPath().value_or(QString()); }

    // A failed ASSERT here leaves only this helper, and the calling test goes on. Position 1 in
    // the button list, counted from zero, is Cancel, so Escape has the harmless answer.
    void expectConfirmation(const char* message, const char* informative)
    {
        const Alert* alert = fake.sheets.alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->messageText, QString::fromUtf8(message));
        EXPECT_EQ(alert->informativeText, QString::fromUtf8(informative));
        EXPECT_EQ(alert->buttons, (QStringList{SaveText, CancelText, DontSaveText}));
        EXPECT_EQ(alert->escapeButton, 1);
    }

    // Saves the untitled album through the Save panel to name.
    void saveAs(const QString& name)
    {
        // Needs an album with tracks and no known path: with an empty album save() does nothing,
        // and with a known path it writes without a panel, so the check below would fail and
        // nothing would be answered.
        delegate.save();
        ASSERT_NE(fake.sheets.savePanel(), nullptr);
        fake.sheets.finish(ModalResponseOK, file(name));
    }
};
} // namespace

// ---- Quit ----------------------------------------------------------------------------------

TEST_F(Documents, QuitWithoutEditsQuitsAtOnce)
{
    // Asking alone must not end the application: quits is 1 after both calls, and that one comes
    // from terminate().
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateNow);
    delegate.terminate();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(fake.sheets.begun, 0);
}

TEST_F(Documents, QuitWithEditsAsksAndEachAnswerDoesItsPart)
{
    // The album then holds "one" from the file and "two" that is not yet saved, so the size of the
    // document tells later whether it was written.
    const QString doc = document(QStringLiteral("a.album"), {QStringLiteral("one")});
    delegate.show(doc);
    drop(QStringLiteral("two"));

    // Cancel: the application stays, nothing is written.
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateCancel);
    expectConfirmation("Edited Data Exists",
                       "You will lose the data you edited. Do you want to proceed ?");
    // A second request while the sheet is up is refused without another alert.
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateCancel);
    EXPECT_EQ(fake.sheets.openCount(), 1);
    fake.sheets.finish(Cancel);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(edited());

    // Save on a titled album: written, then quits without a further alert.
    delegate.terminate();
    // terminate() has returned long before this answer, so both the write and the quit have to be
    // carried out from the answer itself.
    fake.sheets.finish(Save);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(fake.sheets.isOpen());
    EXPECT_EQ(titlesIn(doc), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

TEST_F(Documents, QuitDontSaveQuitsAndWritesNothing)
{
    drop(QStringLiteral("one"));
    delegate.terminate();
    fake.sheets.finish(DontSave);
    EXPECT_EQ(quits, 1);
    // The mark goes although nothing was saved, so a further quit request would find no edits to
    // ask about.
    EXPECT_FALSE(edited());
    // drop() makes no files, so an entry in this folder could only come from a save.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(Documents, QuitSaveOnAnUntitledAlbumWaitsForTheSavePanel)
{
    drop(QStringLiteral("one"));
    delegate.terminate();
    fake.sheets.finish(Save);
    // finish() answers whichever sheet is up, so the test stops here if the panel did not follow
    // the alert.
    ASSERT_NE(fake.sheets.savePanel(), nullptr);
    EXPECT_EQ(quits, 0);

    // Closing the panel without saving leaves the album edited and the application running.
    fake.sheets.finish(ModalResponseCancel);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(edited());

    // The closed panel ended the first request, so quitting starts again with a new alert.
    delegate.terminate();
    fake.sheets.finish(Save);
    fake.sheets.finish(ModalResponseOK, file(QStringLiteral("q.album")));
    EXPECT_EQ(quits, 0) << "the save ends after the quit request was answered";
    delegate.terminate();
    EXPECT_EQ(quits, 1);
    // Two requests with an alert and a panel each make 4; the last one finds the album saved and
    // adds none.
    EXPECT_EQ(fake.sheets.begun, 4);
}

TEST_F(Documents, SaveOnAnEmptyEditedAlbumDoesNothingInAnyAlert)
{
    // Adding a track and removing it again leaves an empty list that still counts as edited, which
    // is the only way to get an alert whose Save has nothing to write.
    drop(QStringLiteral("one"));
    bank.removeObjects(bank.arrangedObjects());
    bus.post(Events::Move);

    delegate.terminate();
    // With no tracks there is no write and no panel. As nothing was saved, the quit that depended
    // on the save does not follow.
    fake.sheets.finish(Save);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(fake.sheets.isOpen());

    delegate.wipe();
    fake.sheets.finish(Save);
    EXPECT_TRUE(edited());
    // A Read would mean that wipe() had gone on to clear the album.
    EXPECT_EQ(reads, 0);

    const QString doc = document(QStringLiteral("a.album"), {QStringLiteral("x")});
    delegate.openFile(doc);
    // The requested document is not opened either, and its path is forgotten, so no later save can
    // bring it up.
    fake.sheets.finish(Save);
    EXPECT_TRUE(bank.arrangedObjects().isEmpty());
    EXPECT_FALSE(delegate.pendingOpenPath().has_value());
    EXPECT_FALSE(fake.sheets.isOpen());
}

// ---- New Album -----------------------------------------------------------------------------

TEST_F(Documents, NewAlbumWithoutEditsClearsAtOnce)
{
    delegate.show(document(QStringLiteral("a.album"), {QStringLiteral("one")}));
    // Only the Read that comes from wipe() is to be counted, not one from showing the document.
    reads = 0;
    delegate.wipe();
    EXPECT_TRUE(bank.arrangedObjects().isEmpty());
    // "drop" names the picture of the empty player, "album" that of a document without a custom
    // icon.
    EXPECT_EQ(fake.pics.name, QStringLiteral("drop"));
    EXPECT_FALSE(delegate.currentAlbumPath().has_value());
    EXPECT_FALSE(edited());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(fake.sheets.begun, 0);
}

TEST_F(Documents, NewAlbumWithEditsOnAnUntitledAlbum)
{
    drop(QStringLiteral("one"));
    drop(QStringLiteral("two"));
    delegate.wipe();
    expectConfirmation("New Album",
                       "This will replace the data you are editing. Do you want to proceed ?");
    // An untitled album has no file to write to, so Save leads to the panel and nothing is cleared
    // yet.
    fake.sheets.finish(Save);
    ASSERT_NE(fake.sheets.savePanel(), nullptr);
    EXPECT_EQ(bank.count(), 2u) << "the album stays while the panel is up";

    fake.sheets.finish(ModalResponseOK, file(QStringLiteral("n.album")));
    EXPECT_EQ(titlesIn(file(QStringLiteral("n.album"))), titles());
    // Saving through the panel ends the request: both tracks stay, and the user has to ask for a
    // new album again.
    EXPECT_EQ(bank.count(), 2u);

    delegate.wipe();
    EXPECT_EQ(bank.count(), 0u);
    // The alert and the panel make 2; the second wipe() finds no edits and clears without asking.
    EXPECT_EQ(fake.sheets.begun, 2);
}

// Goes through the three answers in turn on one delegate, so each part starts from the state that
// the one before has left.
TEST_F(Documents, NewAlbumAnswersOnATitledAlbum)
{
    const QString doc = document(QStringLiteral("a.album"), {QStringLiteral("one")});
    delegate.show(doc);
    drop(QStringLiteral("two"));

    delegate.wipe();
    fake.sheets.finish(Cancel);
    EXPECT_EQ(bank.count(), 2u);
    EXPECT_TRUE(edited());

    delegate.wipe();
    fake.sheets.finish(Save);
    // The path is known, so the write happens at once and the album can be cleared in the same
    // answer.
    EXPECT_EQ(titlesIn(doc), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(bank.count(), 0u);
    EXPECT_FALSE(delegate.currentAlbumPath().has_value());

    // The path went with the cleared album, so "three" belongs to a new untitled one and a.album
    // is no longer concerned.
    drop(QStringLiteral("three"));
    delegate.wipe();
    fake.sheets.finish(DontSave);
    EXPECT_EQ(bank.count(), 0u);
    EXPECT_FALSE(edited());
    // Still "one" and "two": neither clearing the album nor throwing "three" away has touched the
    // earlier document.
    EXPECT_EQ(titlesIn(doc).size(), 2);
}

// ---- Opening from outside ------------------------------------------------------------------

TEST_F(Documents, OpenFileWithoutEditsOpensAtOnce)
{
    EXPECT_TRUE(delegate.openFile(document(QStringLiteral("a.album"), {QStringLiteral("one")})));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("one")});
    EXPECT_EQ(fake.sheets.begun, 0);
}

TEST_F(Documents, OpenFileWithEditsOnATitledAlbumSavesThenOpens)
{
    const QString current = document(QStringLiteral("a.album"), {QStringLiteral("one")});
    const QString requested = document(QStringLiteral("b.album"), {QStringLiteral("bee")});
    delegate.show(current);
    drop(QStringLiteral("two"));

    // The call returns before the user has answered, so its result says that the request was
    // taken, not that the document is open.
    EXPECT_TRUE(delegate.openFile(requested)) << "yes also while the alert is up";
    expectConfirmation("Open an Album", "Opening an album will replace the data you are "
                                        "editing. Do you want to proceed ?");
    // The write has to come before the load. In the other order a.album would receive the single
    // track "bee" instead of its own two.
    fake.sheets.finish(Save);
    EXPECT_EQ(titlesIn(current).size(), 2);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("bee")});
    EXPECT_EQ(path(), requested);
    EXPECT_FALSE(delegate.pendingOpenPath().has_value());
}

TEST_F(Documents, OpenFileSaveOnAnUntitledAlbumWaitsForThePanel)
{
    const QString requested = document(QStringLiteral("b.album"), {QStringLiteral("bee")});
    drop(QStringLiteral("one"));

    // Panel closed without saving: nothing opens, and no later save opens it.
    delegate.openFile(requested);
    fake.sheets.finish(Save);
    // The request outlives the alert, because the panel that follows still has to know what to
    // open after the write.
    EXPECT_EQ(delegate.pendingOpenPath(), requested);
    fake.sheets.finish(ModalResponseCancel);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("one")});
    EXPECT_TRUE(edited());
    EXPECT_FALSE(delegate.pendingOpenPath().has_value());
    // A request left over from the closed panel would show here, by replacing "one" with "bee"
    // after this save.
    saveAs(QStringLiteral("later.album"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("one")});

    // Panel saved: the requested document opens after the write.
    drop(QStringLiteral("two"));
    // Empties the album and forgets its path without asking, although "two" is unsaved. So "three"
    // is alone in an untitled album and its Save goes through the panel.
    delegate.kill();
    drop(QStringLiteral("three"));
    delegate.openFile(requested);
    fake.sheets.finish(Save);
    fake.sheets.finish(ModalResponseOK, file(QStringLiteral("three.album")));
    EXPECT_EQ(titlesIn(file(QStringLiteral("three.album"))), QStringList{QStringLiteral("three")});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("bee")});
}

TEST_F(Documents, OpenFileDontSaveAndCancel)
{
    const QString requested = document(QStringLiteral("b.album"), {QStringLiteral("bee")});
    drop(QStringLiteral("one"));
    delegate.openFile(requested);
    // Cancel drops the request but keeps the edits, so the same request can be made again and
    // brings up a new alert.
    fake.sheets.finish(Cancel);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("one")});
    delegate.openFile(requested);
    fake.sheets.finish(DontSave);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("bee")});
    EXPECT_FALSE(edited());
}

// ---- Save, Open, a dropped document --------------------------------------------------------

TEST_F(Documents, SaveDoesNothingForAnEmptyAlbumOrAnUnchangedDocument)
{
    delegate.save();
    EXPECT_EQ(fake.sheets.begun, 0);

    const QString doc = document(QStringLiteral("a.album"), {QStringLiteral("one")});
    delegate.show(doc);
    const QDateTime written = QFileInfo(doc).lastModified();
    // With the file gone, a write would show by bringing it back, which does not depend on how
    // finely the file system keeps times.
    QFile::remove(doc);
    delegate.save();
    EXPECT_FALSE(QFile::exists(doc)) << "nothing written";
    EXPECT_TRUE(fake.icons.setCalls.isEmpty());
    Q_UNUSED(written);
}

TEST_F(Documents, SavePanelIsPresetFromTheFirstTrack)
{
    // The first track has no album tag, the second has "Other". Only the first counts, so the
    // panel offers UnknownTag.
    bank.addObject(makeTrackRecord(QStringLiteral("/m/1.mp3"), {}, {}, {}));
    drop(QStringLiteral("2.mp3"), QStringLiteral("Other"));
    delegate.save();
    const SavePanel* panel = fake.sheets.savePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->nameFieldStringValue, UnknownTag);
    EXPECT_EQ(panel->allowedFileTypes, QStringList{QStringLiteral("album")});
    EXPECT_TRUE(panel->extensionHidden);
    // The name is given without an extension; ".album" is added before the file is written and
    // before the path is kept.
    fake.sheets.finish(ModalResponseOK, file(QStringLiteral("named")));
    EXPECT_EQ(path(), file(QStringLiteral("named.album")));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("named.album"))));

    delegate.kill();
    drop(QStringLiteral("3.mp3"), QStringLiteral("AC/DC"));
    delegate.save();
    // A slash would split the name into folders, so "AC/DC" is offered as "AC-DC".
    EXPECT_EQ(fake.sheets.savePanel()->nameFieldStringValue, QStringLiteral("AC-DC"));
}

TEST_F(Documents, SavingSetsTheCoverAsIconAndNotesOnlyTheFirstSave)
{
    // Filled with one colour, so the icon can be compared with the cover as a whole image.
    QImage cover(32, 32, QImage::Format_ARGB32);
    cover.fill(Qt::red);
    drop(QStringLiteral("one"));
    fake.pics.setImage(cover);
    saveAs(QStringLiteral("s.album"));
    const QString doc = file(QStringLiteral("s.album"));
    EXPECT_EQ(fake.recent.noted, QStringList{doc});
    EXPECT_EQ(fake.icons.icons.value(doc), cover);
    EXPECT_FALSE(edited());

    drop(QStringLiteral("two"));
    fake.pics.setImageNamed(QStringLiteral("drop"));
    delegate.save();
    EXPECT_EQ(fake.recent.noted.size(), 1) << "a save to a known path is not noted again";
    // The fake's named pictures carry their name as image text, which tells the second icon from
    // the red cover of the first save.
    EXPECT_EQ(fake.icons.icons.value(doc).text(QStringLiteral("name")), QStringLiteral("drop"));
    // The icon is set again at each save, so it follows a changed cover, whereas the recent list
    // is told only of a new path.
    EXPECT_EQ(fake.icons.setCalls.size(), 2);
}

TEST_F(Documents, OpeningADocumentReplacesTheAlbum)
{
    const QString doc =
        document(QStringLiteral("a.album"), {QStringLiteral("one"), QStringLiteral("two")});
    QImage custom(20, 20, QImage::Format_ARGB32);
    custom.fill(Qt::green);
    // Put straight into the fake, as an icon that the file already had, so it does not count as a
    // call to set one.
    fake.icons.icons.insert(doc, custom);
    drop(QStringLiteral("edited"));

    // roll() shows its panel even while the album is edited; only choosing a document there
    // replaces the tracks, and closing it keeps them.
    delegate.roll();
    const OpenPanel* panel = fake.sheets.openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->message, QStringLiteral("Open an album document. To open audio, drop "
                                             "directly onto the main window."));
    EXPECT_FALSE(panel->accessoryText.isEmpty());
    EXPECT_EQ(panel->allowedFileTypes, QStringList{QStringLiteral("album")});
    fake.sheets.finish(ModalResponseCancel);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("edited")});

    delegate.roll();
    fake.sheets.finish(ModalResponseOK, doc);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    // The first track is selected, so an opened album does not start without a selection.
    EXPECT_EQ(bank.selectionIndex(), 0u);
    EXPECT_FALSE(edited());
    EXPECT_EQ(path(), doc);
    EXPECT_EQ(fake.pics.image(), custom);
    EXPECT_EQ(fake.recent.noted, QStringList{doc});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(fake.sheets.begun, 2) << "no alert on this road";

    // A dropped document: no alert either; without a custom icon, the document picture.
    const QString other = document(QStringLiteral("b.album"), {QStringLiteral("bee")});
    drop(QStringLiteral("more"));
    // The path travels in the event under the key "path"; the delegate acts on it while the event
    // is posted, so the result can be checked on the next line.
    bus.post(Events::Open, nullptr, {{QStringLiteral("path"), other}});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("bee")});
    EXPECT_EQ(fake.pics.name, QStringLiteral("album"));
    EXPECT_EQ(fake.recent.noted.size(), 2);
    EXPECT_EQ(fake.sheets.begun, 2);
}

TEST_F(Documents, DocumentWithoutCoverShowsTheDocumentPictureAndSavesNoIcon)
{
    const QString doc = document(QStringLiteral("plain.album"), {QStringLiteral("one")});
    delegate.show(doc);
    EXPECT_EQ(fake.pics.name, QStringLiteral("album"));
    drop(QStringLiteral("two"));
    delegate.save();
    // The desktop is still called once for the saved document, but the generic picture is not
    // handed over as a cover.
    EXPECT_EQ(fake.icons.setCalls, QStringList{doc});
    EXPECT_FALSE(fake.icons.icons.contains(doc)) << "the desktop shows its own picture of the type";
}

// ---- The mended faults ---------------------------------------------------------------------

TEST_F(Documents, FailedWriteIsNotASave)
{
    // Only this text is translated, so the other texts of the alert come back unchanged.
    fake.text.translations.insert(QStringLiteral("The album could not be saved."),
                                  QStringLiteral("Album nicht gesichert."));
    // A regular file where a folder is needed makes the write fail with ENOTDIR for every user,
    // which missing permissions would not do for root.
    const QString blocker = file(QStringLiteral("blocker"));
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString requested = document(QStringLiteral("b.album"), {QStringLiteral("bee")});
    drop(QStringLiteral("one"));

    // Through the Save panel, into a "folder" that is a file, from the open-file alert.
    delegate.openFile(requested);
    fake.sheets.finish(Save);
    fake.sheets.finish(ModalResponseOK, blocker + QStringLiteral("/x.album"));
    const Alert* alert = fake.sheets.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText, QStringLiteral("Album nicht gesichert."));
    EXPECT_EQ(alert->informativeText, QStringLiteral("The file “x.album” could not be written."));
    // The details hold the whole path and, on a second line, the system's words. These depend on
    // the locale, so strerror is asked for them here too.
    EXPECT_EQ(alert->detailedText,
              blocker + QStringLiteral("/x.album\n") + QString::fromLocal8Bit(strerror(ENOTDIR)));
    EXPECT_EQ(alert->buttons.size(), 1);
    fake.sheets.finish(AlertFirstButtonReturn);
    // A failed write leaves everything as before the save: edited mark, missing path, recent list
    // and icons.
    EXPECT_TRUE(edited());
    EXPECT_FALSE(delegate.currentAlbumPath().has_value()) << "the next save asks again";
    EXPECT_TRUE(fake.recent.noted.isEmpty());
    EXPECT_TRUE(fake.icons.setCalls.isEmpty());
    EXPECT_FALSE(delegate.pendingOpenPath().has_value());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("one")}) << "the pending open did not happen";

    // To a known path whose folder has gone: the earlier file is untouched, quit stays.
    const QString folder = file(QStringLiteral("sub"));
    QDir().mkpath(folder);
    const QString doc = folder + QStringLiteral("/a.album");
    ASSERT_FALSE(writeAlbumDocument(doc, {makeTrackRecord(QStringLiteral("/x"), {}, {}, {})}));
    delegate.show(doc);
    drop(QStringLiteral("two"));
    // The folder moves away and a file takes its name, so writing to the known path fails while
    // the earlier document can still be read under "moved".
    QDir(dir.path()).rename(QStringLiteral("sub"), QStringLiteral("moved"));
    QFile(folder).open(QIODevice::WriteOnly);
    delegate.terminate();
    fake.sheets.finish(Save);
    ASSERT_NE(fake.sheets.alert(), nullptr);
    fake.sheets.finish(AlertFirstButtonReturn);
    // The quit waits for a successful save, so closing the report does not resume it.
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(edited());
    // Unlike the failed first save above, a path that was already known is kept.
    EXPECT_EQ(path(), doc);
    // One record is the earlier state; a write that had got through would have made it two.
    EXPECT_EQ(readAlbumDocument(file(QStringLiteral("moved/a.album"))).records.size(), 1);
}

TEST_F(Documents, UnreadableDocumentIsReportedAndNotKeptAsThePath)
{
    const QString garbage = file(QStringLiteral("garbage.album"));
    QFile out(garbage);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("\x01\x02 this is not a property list");
    out.close();
    drop(QStringLiteral("one"));
    // Counts from here, so the 1 below is the Read of the failed opening.
    reads = 0;

    delegate.roll();
    fake.sheets.finish(ModalResponseOK, garbage);
    const Alert* alert = fake.sheets.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText, QStringLiteral("The album could not be opened."));
    EXPECT_EQ(
        alert->informativeText,
        QStringLiteral("The file “garbage.album” is not an album document, or it is damaged."));
    // The details: the whole path, what exactly is wrong, the reader's words.
    const QStringList details = alert->detailedText.split(u'\n');
    // Stops the test when the number of lines is wrong, as the checks below index the list.
    ASSERT_EQ(details.size(), 3) << alert->detailedText.toStdString();
    EXPECT_EQ(details[0], garbage);
    EXPECT_EQ(details[1], QStringLiteral("The file is not a property list, or it is damaged."));
    EXPECT_TRUE(details[2].startsWith(QStringLiteral("1:"))) << details[2].toStdString();
    fake.sheets.finish(AlertFirstButtonReturn);
    EXPECT_EQ(fake.pics.name, QStringLiteral("drop")) << "the empty player's picture";
    // The failed opening still replaces the album: "one" is gone and an empty untitled album is
    // left, with a Read posted for it.
    EXPECT_TRUE(bank.arrangedObjects().isEmpty());
    EXPECT_FALSE(delegate.currentAlbumPath().has_value());
    EXPECT_FALSE(edited());
    EXPECT_TRUE(fake.recent.noted.isEmpty());
    EXPECT_EQ(reads, 1);

    // A later save cannot overwrite it without the user choosing it.
    drop(QStringLiteral("two"));
    // "two" is needed because an empty album is not saved at all; the panel then shows that no
    // path was kept.
    delegate.save();
    EXPECT_NE(fake.sheets.savePanel(), nullptr);
    fake.sheets.finish(ModalResponseCancel);

    // Missing documents from outside answer yes as well.
    fake.window.setDocumentEdited(false);
    EXPECT_TRUE(delegate.openFile(file(QStringLiteral("missing.album"))));
    ASSERT_NE(fake.sheets.alert(), nullptr);
    EXPECT_EQ(fake.sheets.alert()->informativeText,
              QStringLiteral("The file “missing.album” does not exist."));
    // A file that does not exist has no further cause to tell, so the details are the path alone.
    EXPECT_EQ(fake.sheets.alert()->detailedText, file(QStringLiteral("missing.album")));
}

TEST_F(Documents, EmptyArrayIsAValidEmptyAlbum)
{
    const QString doc = document(QStringLiteral("empty.album"), {});
    delegate.show(doc);
    EXPECT_FALSE(fake.sheets.isOpen());
    // An album without tracks is not taken for a damaged file: its path is kept and no report
    // appears.
    EXPECT_EQ(path(), doc);
    EXPECT_TRUE(bank.arrangedObjects().isEmpty());
}

// Any file name and any tag is saved, and the album comes back as it was (the album used to be
// refused with a message); only a key that XML cannot carry is still refused.
TEST_F(Documents, AnyFileNameOrTagIsSavedAndReopens)
{
    // The byte E9 does not form valid UTF-8 here, and the bell character is one that XML 1.0
    // cannot hold, so the record tests the path and a tag at once.
    const TrackRecord latin1 =
        makeTrackRecord(pathFromNative("/m/caf\xe9.mp3"), QStringLiteral("bell\a"), {}, {});
    bank.addObject(latin1);
    bus.post(Events::Move);
    saveAs(QStringLiteral("c.album"));
    EXPECT_FALSE(fake.sheets.isOpen());
    EXPECT_FALSE(edited());
    // Empties the list first, so the comparison is with what the file gave back and not with the
    // record still in memory.
    delegate.kill();
    delegate.show(file(QStringLiteral("c.album")));
    EXPECT_EQ(bank.arrangedObjects(), TrackRecords{latin1});

    // The control character is in the key, not in the value, which is the case that the document
    // refuses.
    bank.addObject(TrackRecord{{TrackKey::Path, QStringLiteral("/m/x.mp3")},
                               {QStringLiteral("e\x1b"), QStringLiteral("v")}});
    bus.post(Events::Move);
    delegate.save();
    ASSERT_NE(fake.sheets.alert(), nullptr);
    EXPECT_EQ(fake.sheets.alert()->informativeText,
              QStringLiteral("The track “x.mp3” has a name or a tag that an album "
                             "document cannot store."));
    EXPECT_EQ(fake.sheets.alert()->detailedText,
              QStringLiteral("/m/x.mp3\nA track holds a control character, which an album "
                             "document cannot store."));
    // The refusal counts as a failed save, so the track is not mistaken for a stored one.
    EXPECT_TRUE(edited());
}

TEST_F(Documents, EveryTextGoesThroughTheLocalizer)
{
    // One unsaved track is enough for all the alerts, since each Cancel leaves it edited. x.album
    // need not exist, as that request is cancelled before anything is read.
    drop(QStringLiteral("one"));
    delegate.terminate();
    fake.sheets.finish(Cancel);
    delegate.wipe();
    fake.sheets.finish(Cancel);
    delegate.openFile(file(QStringLiteral("x.album")));
    fake.sheets.finish(Cancel);
    delegate.roll();
    fake.sheets.finish(ModalResponseCancel);
    // Checks only that each text was asked for, not how often or in which order, so more texts may
    // pass through the localizer freely.
    for (const char* text :
         {"Save", "Cancel", "Don't Save", "Edited Data Exists", "New Album", "Open an Album",
          "Open an album document. To open audio, drop directly onto the main window."})
        EXPECT_TRUE(fake.text.asked.contains(QString::fromUtf8(text))) << text;
}
