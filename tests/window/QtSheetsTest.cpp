/*
 * Drives the sheets as a user would and checks the codes they report. Each test shows a window,
 * begins a sheet on it, finds the resulting Qt dialog among the window's children, and clicks,
 * types or closes. Answers arrive through a callback, so the tests wait with QTRY_COMPARE, which
 * keeps the event loop running until the value appears or time runs out.
 */
#include "window/QtSheets.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Searches direct children only and returns the first visible one of the wanted type, or null,
// which callers must check before use. Hidden dialogs are passed over.
template <typename T> T* openDialog(QWidget& window)
{
    for (QObject* child : window.children())
        if (auto* dialog = qobject_cast<T*>(child); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The order of the button texts matters: the answer code is counted from it, so "Cancel", being
// second, must give AlertSecondButtonReturn.
const Alert threeButtons{
    QStringLiteral("New Album"),
    QStringLiteral("Replace?"),
    {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")},
    1,
    QStringLiteral("/music/An Album.album")};
} // namespace

TEST(QtSheets, AlertIsWindowModalAndAnswersTheButtonsInOrder)
{
    for (int button = 0; button < 3; ++button) {
        // A new window and sheet for each button, since one click ends the alert.
        QWidget window;
        window.show();
        QtSheets sheets(&window);
        int answer = 0;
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
        // Codes are consecutive: clicking "Don't Save", at index 2, must give
        // AlertFirstButtonReturn + 2.
        QTRY_COMPARE(answer, AlertFirstButtonReturn + button);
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
    // The key goes to the box itself, so this covers Qt's Escape handling and not a click on the
    // button.
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_COMPARE(answer, AlertSecondButtonReturn);
}

TEST(QtSheets, SavePanelProposesTheNameAndAddsTheExtension)
{
    QTemporaryDir dir;
    QWidget window;
    window.show();
    QtSheets sheets(&window);
    int code = -1;
    QString chosen;
    sheets.beginSavePanel({{QStringLiteral("album")}, true, QStringLiteral("Blue Train"), {}},
                          [&](int c, const QString& path) { code = c, chosen = path; });
    auto* dialog = openDialog<QFileDialog>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Moves the dialog into the temporary folder before accepting; the proposed name must survive
    // the change of folder.
    dialog->setDirectory(dir.path());
    // This is the object name of the line edit in Qt's own file dialog, so the lookup depends on
    // that dialog being used instead of a native one.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Blue Train"));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
    // QFileDialog's version still runs.
    static_cast<QDialog*>(dialog)->accept();
    QTRY_COMPARE(code, ModalResponseOK);
    // The field held only "Blue Train"; the ".album" comes from the extension passed to
    // beginSavePanel().
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("Blue Train.album")));
}

TEST(QtSheets, ClosedPanelIsACancel)
{
    QWidget window;
    window.show();
    QtSheets sheets(&window);
    // Starts at -1 so that the wait below ends on a reported code, not on the initial value.
    int code = -1;
    sheets.beginOpenPanel(
        {{QStringLiteral("album")}, QStringLiteral("Open an album document."), {}},
        [&](int c, const QString&) { code = c; });
    auto* dialog = openDialog<QFileDialog>(window);
    ASSERT_NE(dialog, nullptr);
    static_cast<QDialog*>(dialog)->reject();
    QTRY_COMPARE(code, ModalResponseCancel);
}
