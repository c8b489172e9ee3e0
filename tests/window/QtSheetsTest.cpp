/*
 * Drives the sheets a window can show (alert, save, open and add panels) with key presses and
 * direct calls, then checks the code and paths handed to the callback. A test begins a sheet on a
 * shown window, finds the dialog among that window's children, acts on it and waits with the TRY_
 * checks for the answer. The Add panel tests share AddPanelRig, which keeps the window, the sheets
 * and the last answer together. HeldAddPanelRig also replaces the reader's starter with a queue,
 * so a test decides when background work runs relative to typing and cancelling.
 */
#include "window/QtSheets.h"

#include "core/NativePath.h"
#include "support/Wait.h"
#include "window/AddMusicDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
// Looks at direct children alone and takes the first visible one of type T, so it must be called
// after the sheet has begun; a hidden dialog gives null.
template <typename T> T* openDialog(QWidget& window)
{
    for (QObject* child : window.children())
        if (auto* dialog = qobject_cast<T*>(child); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The order of the texts matters: Cancel stands at index 1, which is why Escape is expected to
// give AlertSecondButtonReturn.
const Alert threeButtons{
    QStringLiteral("New Album"),
    QStringLiteral("Replace?"),
    {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")},
    1,
    QStringLiteral("/music/An Album.album")};
} // namespace

TEST(QtSheets, AlertIsWindowModalAndAnswersTheButtonsInOrder)
{
    // A fresh window and sheet per button, because one click ends the alert.
    for (int button = 0; button < 3; ++button) {
        QWidget window;
        window.show();
        QtSheets sheets(&window);
        int answer = 0;
        // The callback writes to a local by reference, so the 0 checked next shows that no answer
        // came during the call.
        sheets.beginAlert(threeButtons, [&](int code) { answer = code; });
        EXPECT_EQ(answer, 0) << "begin returns at once";

        auto* box = openDialog<QMessageBox>(window);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("New Album"));
        EXPECT_EQ(box->detailedText(), QStringLiteral("/music/An Album.album"));
        box->buttons(); // layout order is the desktop's; find ours by text
        for (QAbstractButton* b : box->buttons())
            if (b->text() == threeButtons.buttons[button])
                b->click();
        // The code follows the position in the list, not the desktop's layout: for button 2 the
        // click lands on "Don't Save" and AlertFirstButtonReturn + 2 is expected.
        TRY_COMPARE(answer, AlertFirstButtonReturn + button);
    }
}

TEST(QtSheets, EscapeChoosesTheCancelButton)
{
    QWidget window;
    window.show();
    QtSheets sheets(&window);
    int answer = 0;
    sheets.beginAlert(threeButtons, [&](int code) { answer = code; });
    auto* box = openDialog<QMessageBox>(window);
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    TRY_COMPARE(answer, AlertSecondButtonReturn);
}

TEST(QtSheets, SavePanelProposesTheNameAndAddsTheExtension)
{
    QTemporaryDir dir;
    QWidget window;
    window.show();
    QtSheets sheets(&window);
    // No answer yet; kept different from the codes the tests wait for.
    int code = -1;
    QString chosen;
    sheets.beginSavePanel({{QStringLiteral("album")}, true, QStringLiteral("Blue Train"), {}},
                          [&](int c, const QString& path) { code = c, chosen = path; });
    auto* dialog = openDialog<QFileDialog>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Redirects the open panel to the temporary folder, so the expected path is known and no real
    // folder is involved.
    dialog->setDirectory(dir.path());
    // This is the object name of the field inside Qt's widget file dialog, so a native platform
    // panel would fail the check below.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Blue Train"));
    // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    TRY_COMPARE(code, ModalResponseOK);
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("Blue Train.album")));
}

TEST(QtSheets, ClosedPanelIsACancel)
{
    QWidget window;
    window.show();
    QtSheets sheets(&window);
    int code = -1;
    sheets.beginOpenPanel(
        {{QStringLiteral("album")}, QStringLiteral("Open an album document."), {}},
        [&](int c, const QString&) { code = c; });
    auto* dialog = openDialog<QFileDialog>(window);
    ASSERT_NE(dialog, nullptr);
    static_cast<QDialog*>(dialog)->reject();
    TRY_COMPARE(code, ModalResponseCancel);
}

namespace {
// The Add panel on a folder of real files, with the answer it gives.
struct AddPanelRig {
    // The starter decides how the folder reader's work is run; tests pass one to hold the work
    // back or to make starting it fail.
    explicit AddPanelRig(FolderReader::Starter start = {}) : sheets(&window, std::move(start)) {}

    // Must stay declared before the sheets: the constructor passes its address to them, and
    // members are destroyed in reverse order, so the window outlives them.
    QWidget window;
    QtSheets sheets;
    int code = -1;
    QStringList chosen;
    // This pointer and the two below are null until begin() has found the widgets; the window's
    // object tree owns them, not the rig.
    AddMusicDialog* dialog = nullptr;
    QListView* list = nullptr;
    QLineEdit* name = nullptr;

    // A failed ASSERT here returns from begin() alone and the calling test goes on, unless it
    // wraps the call in ASSERT_NO_FATAL_FAILURE.
    void begin(const QString& folder, const QString& fallback = {})
    {
        window.show();
        sheets.beginAddPanel({{QStringLiteral("mp3")}, folder, fallback, QStringLiteral("Choose.")},
                             [this](int c, const QStringList& paths) { code = c, chosen = paths; });
        dialog = openDialog<AddMusicDialog>(window);
        ASSERT_NE(dialog, nullptr);
        list = dialog->findChild<QListView*>(QStringLiteral("entries"));
        name = dialog->findChild<QLineEdit*>(QStringLiteral("name"));
        ASSERT_TRUE(list && name);
        // Widgets get keyboard focus only in the active window, and the key tests depend on which
        // control has it.
        QApplication::setActiveWindow(dialog);
    }
    // Reads the displayed text in row order, so comparisons check sorting and filtering as well as
    // the names. Needs begin() to have set the list.
    QStringList shown() const
    {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names << list->model()->index(row, 0).data().toString();
        return names;
    }
};

// The folder and the held work of a HeldAddPanelRig, made before its panel and gone after it.
struct HeldWork {
    QTemporaryDir dir;
    QList<std::function<void()>> held; // the reader's work, run when the test says
};

// A panel over a folder that holds b.mp3, whose reader's work runs only when the test says;
// the folder's listing has run once it has begun.
struct HeldAddPanelRig : HeldWork, AddPanelRig {
    // The starter may use held because HeldWork is the first base and so is already constructed.
    // It stores the work and returns, leaving the panel waiting.
    HeldAddPanelRig() : AddPanelRig([this](std::function<void()> work) { held << std::move(work); })
    {
    }
    void beginHeld()
    {
        // The temporary QFile creates an empty file and closes it at the end of the statement; the
        // name is what matters here.
        ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("b.mp3"))).open(QIODevice::WriteOnly));
        begin(dir.path());
        // Exactly one piece of work, the listing, must be waiting. Taking it out leaves the queue
        // empty, so the next entry is what the test itself causes.
        ASSERT_EQ(held.size(), 1);
        held.takeFirst()(); // the listing
        TRY_COMPARE(shown(), QStringList{QStringLiteral("b.mp3")});
    }
};
} // namespace

TEST(QtSheets, AddPanelShowsAndTakesNamesThatAreNotUtf8)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // Qt's own removal decodes names, so names that are not UTF-8 would stay.
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray*)> removal(
        &root, [](const QByteArray* path) { std::filesystem::remove_all(path->toStdString()); });
    // The bytes e9 and e0 are not valid UTF-8 here. A hex escape runs on through following hex
    // digits, so the characters after them (j, a dot, a slash) matter: an "a" there would be
    // swallowed.
    ASSERT_EQ(mkdir((root + "/d\xe9j\xe0").constData(), 0755), 0);
    // If open fails it gives -1, and close(-1) fails too, so one check covers both calls. The
    // folder has to exist before inside.mp3 is made in it.
    for (const char* name : {"/caf\xe9.mp3", "/notes.txt", "/d\xe9j\xe0/inside.mp3"})
        ASSERT_EQ(close(open((root + name).constData(), O_CREAT | O_WRONLY, 0644)), 0);
    const QString folder = pathFromNative(root + "/d\xe9j\xe0");
    const QString file = pathFromNative(root + "/caf\xe9.mp3");
    // Each undecodable byte is shown as U+FFFD. The folder comes first although "c" sorts before
    // "d", and notes.txt is absent because the panel asks for mp3.
    const QStringList readable{QStringLiteral("d\uFFFDj\uFFFD"), QStringLiteral("caf\uFFFD.mp3")};

    { // Keys alone: Down into the list, Down to the file, Enter takes it.
        AddPanelRig rig;
        rig.begin(pathFromNative(root));
        EXPECT_EQ(rig.dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(rig.dialog->windowTitle(), QStringLiteral("Add Music"));
        TRY_COMPARE(rig.shown(), readable);
        QTest::keyClick(rig.name, Qt::Key_Down);
        QTest::keyClick(rig.list, Qt::Key_Down);
        EXPECT_EQ(rig.name->text(), readable[1]) << "the field shows the selection";
        QTest::keyClick(rig.list, Qt::Key_Return);
        TRY_COMPARE(rig.code, ModalResponseOK);
        // The field holds the replacement character, from which the name on disk cannot be
        // rebuilt, so the answer has to come from the selected entry and not from the shown text.
        EXPECT_EQ(rig.chosen, QStringList{file}) << "the very bytes";
    }
    { // Enter on a folder opens it, Backspace comes back to it, Add takes the folder itself.
        AddPanelRig rig;
        rig.begin(pathFromNative(root));
        TRY_COMPARE(rig.shown(), readable);
        QTest::keyClick(rig.name, Qt::Key_Down);
        QTest::keyClick(rig.list, Qt::Key_Return);
        TRY_COMPARE(rig.shown(), QStringList{QStringLiteral("inside.mp3")});
        EXPECT_EQ(rig.dialog->folder(), folder);
        EXPECT_TRUE(rig.dialog->isVisible());
        QTest::keyClick(rig.list, Qt::Key_Backspace);
        TRY_COMPARE(rig.shown(), readable);
        EXPECT_EQ(rig.list->selectionModel()->selectedRows().size(), 1) << "the folder left";
        // Enter in the name field takes the selected folder, while Enter in the list opened it
        // above. The selection left by going back is what makes this work.
        QTest::keyClick(rig.name, Qt::Key_Return);
        TRY_COMPARE(rig.code, ModalResponseOK);
        EXPECT_EQ(rig.chosen, QStringList{folder});
    }
    { // Ctrl+A and Add take everything listed, in the list's order.
        AddPanelRig rig;
        rig.begin(pathFromNative(root));
        TRY_COMPARE(rig.shown(), readable);
        rig.list->setFocus();
        QTest::keyClick(rig.list, Qt::Key_A, Qt::ControlModifier);
        rig.dialog->accept();
        TRY_COMPARE(rig.code, ModalResponseOK);
        EXPECT_EQ(rig.chosen, (QStringList{folder, file}));
    }
}

TEST(QtSheets, AddPanelSaysWhatIsWrongAndStaysOpen)
{
    QTemporaryDir dir;
    auto status = [](AddPanelRig& rig) {
        return rig.dialog->findChild<QLabel*>(QStringLiteral("status"));
    };
    AddPanelRig rig;
    // The folder was not created and no fallback is given, so the failure has to be reported.
    rig.begin(dir.filePath(QStringLiteral("gone")));
    TRY_VERIFY(status(rig)->text().contains(QStringLiteral("cannot be read")));
    EXPECT_TRUE(status(rig)->isVisibleTo(rig.dialog));
    EXPECT_EQ(rig.list->accessibleDescription(), status(rig)->text()) << "a screen reader hears it";

    // Alt+Up goes to the parent, which exists but is empty, so the message changes from unreadable
    // to holding nothing suitable.
    QTest::keyClick(rig.dialog, Qt::Key_Up, Qt::AltModifier);
    TRY_COMPARE(rig.dialog->folder(), dir.path());
    TRY_VERIFY(status(rig)->text().contains(QStringLiteral("holds no")));

    rig.name->setText(QStringLiteral("nothing.mp3"));
    QTest::keyClick(rig.name, Qt::Key_Return);
    TRY_VERIFY(status(rig)->text().contains(QStringLiteral("nothing.mp3")));
    EXPECT_TRUE(rig.dialog->isVisible());
    // Still the starting value: a wrong name must not answer the sheet, so the Escape that follows
    // gives its first answer.
    EXPECT_EQ(rig.code, -1);
    QTest::keyClick(rig.name, Qt::Key_Escape);
    TRY_COMPARE(rig.code, ModalResponseCancel);
}

TEST(QtSheets, AddPanelOpensTheFallbackSilentlyWhereTheStartFolderCannotBeListed)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Rips")));
    const QString music = home.filePath(QStringLiteral("Music"));
    // The order matters, since the cases share one path: nothing is there at first, then a plain
    // file, which the last case removes to put a folder in its place.
    enum { Missing, File, Present } const cases[] = {Missing, File, Present};
    for (const auto kind : cases) {
        SCOPED_TRACE(kind);
        if (kind == File) {
            ASSERT_TRUE(QFile(music).open(QIODevice::WriteOnly));
        }
        if (kind == Present) {
            ASSERT_TRUE(QFile::remove(music));
            ASSERT_TRUE(QDir(music).mkpath(QStringLiteral(".")));
            ASSERT_TRUE(QFile(music + QStringLiteral("/a.mp3")).open(QIODevice::WriteOnly));
        }
        AddPanelRig rig;
        rig.begin(music, home.path());
        if (kind == Present) {
            TRY_COMPARE(rig.shown(), QStringList{QStringLiteral("a.mp3")});
            EXPECT_EQ(rig.dialog->folder(), music);
        } else {
            // In the File case Music lies beside Rips as a plain file without the mp3 extension,
            // so Rips is still the one name listed.
            TRY_COMPARE(rig.shown(), QStringList{QStringLiteral("Rips")});
            EXPECT_EQ(rig.dialog->folder(), home.path());
        }
        EXPECT_EQ(rig.dialog->findChild<QLineEdit*>(QStringLiteral("location"))->text(),
                  rig.dialog->folder());
        EXPECT_FALSE(
            rig.dialog->findChild<QLabel*>(QStringLiteral("status"))->isVisibleTo(rig.dialog))
            << "no error said";
    }
}

TEST(QtSheets, AddPanelWithoutThreadsSaysSoAndStaysOpen)
{
    QTemporaryDir dir;
    // Throws the error std::thread gives when the system can start no more threads, so both the
    // listing and the later name lookup fail at their start.
    AddPanelRig rig([](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    rig.begin(dir.path());
    auto* status = rig.dialog->findChild<QLabel*>(QStringLiteral("status"));
    // The system's text is looked up rather than written out, as it can differ with the locale.
    const QString why = QString::fromLocal8Bit(std::strerror(EAGAIN));
    TRY_COMPARE(status->text(),
                QStringLiteral("“%1” cannot be read: %2.").arg(readablePath(dir.path()), why));
    rig.name->setText(QStringLiteral("b.mp3"));
    QTest::keyClick(rig.name, Qt::Key_Return);
    TRY_COMPARE(status->text(), QStringLiteral("“b.mp3” cannot be read: %1.").arg(why));
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_EQ(rig.code, -1);
}

TEST(QtSheets, AddPanelSaysATypedNameIsLookedForUntilTheAnswer)
{
    HeldAddPanelRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.beginHeld());
    QList<std::function<void()>>& held = rig.held;
    // A QPointer turns null if the label is destroyed, which matters because it is read again
    // after the dialog is rejected.
    const QPointer<QLabel> status = rig.dialog->findChild<QLabel*>(QStringLiteral("status"));
    auto lookFor = [&](const char* name) {
        rig.name->setText(QString::fromUtf8(name));
        QTest::keyClick(rig.name, Qt::Key_Return);
        // Holds only if earlier work was taken out first, so each lookup below is run before the
        // next begins.
        ASSERT_EQ(held.size(), 1) << "examined on a worker";
    };

    lookFor("nothing.mp3");
    // The work is still held, so this text can come only from the waiting panel and not from an
    // answer.
    TRY_COMPARE(status->text(), QStringLiteral("Looking for “nothing.mp3”…"));
    EXPECT_TRUE(status->isVisibleTo(rig.dialog));
    EXPECT_EQ(rig.list->accessibleDescription(), status->text()) << "a screen reader hears it";
    held.takeFirst()();
    TRY_COMPARE(status->text(), QStringLiteral("There is no file or folder named “nothing.mp3”."));

    lookFor("gone.mp3");
    held.takeFirst()(); // a quick answer
    TRY_VERIFY(status->text().contains(QStringLiteral("“gone.mp3”")));
    // Past the delay of the looking text: it must not come after the answer.
    QTest::qWait(400);
    EXPECT_EQ(status->text(), QStringLiteral("There is no file or folder named “gone.mp3”."));

    lookFor("b.mp3");
    TRY_COMPARE(status->text(), QStringLiteral("Looking for “b.mp3”…"));
    rig.dialog->reject();
    EXPECT_EQ(status->text(), QString()) << "cancelled";
    // Runs the lookup after the cancel; its late result must change neither the code nor the empty
    // list of paths.
    held.takeFirst()();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.code, ModalResponseCancel);
    EXPECT_TRUE(rig.chosen.isEmpty());
}

TEST(QtSheets, AddPanelTabGoesTopToBottom)
{
    QTemporaryDir dir;
    AddPanelRig rig;
    rig.begin(dir.path());
    auto* buttons = rig.dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // The walk starts at the name field, in the middle of the ring: after the buttons it wraps
    // round to the top of the dialog and ends with the list.
    QList<QWidget*> expected{rig.name};
    for (QAbstractButton* button : buttons->buttons()) // in the desktop's order
        expected << button;
    expected << rig.dialog->findChild<QToolButton*>()
             << rig.dialog->findChild<QLineEdit*>(QStringLiteral("location")) << rig.list;
    QList<QWidget*> chain;
    QWidget* widget = rig.name;
    // The focus chain is circular and also holds widgets that Tab skips, so the loop filters by
    // focus policy and visibility and stops on returning to the start.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(rig.dialog))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != rig.name);
    EXPECT_EQ(chain, expected);
}

TEST(QtSheets, AddPanelEnterActsOnTheFocusedControl)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("A")));
    ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("A/b.mp3"))).open(QIODevice::WriteOnly));
    { // Shift+Tab into the list marks its first row without selecting it: Enter opens it.
        AddPanelRig rig;
        rig.begin(dir.path());
        TRY_COMPARE(rig.shown(), QStringList{QStringLiteral("A")});
        QTest::keyClick(rig.name, Qt::Key_Backtab, Qt::ShiftModifier);
        TRY_VERIFY(rig.list->hasFocus());
        QTest::keyClick(rig.list, Qt::Key_Return);
        TRY_COMPARE(rig.dialog->folder(), dir.filePath(QStringLiteral("A")));
        // Opening a folder only moves the panel; the sheet has given no answer.
        EXPECT_EQ(rig.code, -1);
    }
    { // Enter on Enclosing Folder goes up instead of taking the selection.
        AddPanelRig rig;
        rig.begin(dir.filePath(QStringLiteral("A")));
        TRY_COMPARE(rig.shown(), QStringList{QStringLiteral("b.mp3")});
        // With a file selected, an Enter that reached the dialog's default action would take b.mp3
        // and change the code, which the last check would catch.
        QTest::keyClick(rig.name, Qt::Key_Down); // selects b.mp3
        auto* up = rig.dialog->findChild<QToolButton*>();
        up->setFocus(Qt::TabFocusReason);
        QTest::keyClick(up, Qt::Key_Return);
        TRY_COMPARE(rig.dialog->folder(), dir.path());
        EXPECT_EQ(rig.code, -1);
    }
}

TEST(QtSheets, AddPanelCancelledWhileANameIsLookedAtTakesNothing)
{
    HeldAddPanelRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.beginHeld());
    QList<std::function<void()>>& held = rig.held;
    QList<int> codes;
    // Records every finish, so a second one would show: an accept after the reject would make the
    // list two entries long.
    QObject::connect(rig.dialog, &QDialog::finished, [&](int result) { codes << result; });
    rig.name->setText(QStringLiteral("b.mp3"));
    rig.dialog->accept(); // the name is looked at on a worker
    ASSERT_EQ(held.size(), 1);
    // Running the work here leaves its result waiting for the event loop, so reject() gets in
    // before the panel has seen it.
    held.takeFirst()(); // its answer queued before the Esc: the order this test is about
    rig.dialog->reject();
    QCoreApplication::processEvents(); // delivers the answer queued meanwhile
    EXPECT_EQ(codes, QList<int>{QDialog::Rejected});
    EXPECT_EQ(rig.code, ModalResponseCancel);
}
