// Drops reaching the main view as Qt drag events, as a file manager sends them.
#include "app/Interface.h"
#include "core/NativePath.h"
#include "editing/DropPaths.h"
#include "support/TagFixtures.h"
#include "support/TempHome.h"
#include "window/CoverImageView.h"
#include "window/CoverWindow.h"
#include "window/TuneView.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Checks how URLs become native paths, then sends whole drags to the main view and reads the
// outcome from the album and the window. The URL cases go through localFilePath and are compared
// as raw bytes, since names such as caf%E9%FF are not valid UTF-8. The other tests use DropOnView:
// fill a QMimeData, run it through dragAndDrop, then look at the bank's tracks, its selection and
// the window's edited mark. A refused drag has to leave all of these as they were.
TEST(DropPaths, LocalFileUrlsBecomeLosslessPaths)
{
    struct Case {
        const char* url;
        QByteArray path; // the file name's bytes; empty when the URL names no local file
    };
    const Case cases[] = {
        {"file:///music/a%20b.mp3", "/music/a b.mp3"},
        {"file:///music/caf%C3%A9.mp3", "/music/caf\xc3\xa9.mp3"},
        {"file:///music/caf%E9%FF.mp3", "/music/caf\xe9\xff.mp3"},
        {"file:///music/100%25/%23x.mp3", "/music/100%/#x.mp3"},
        {"file://localhost/music/a.mp3", "/music/a.mp3"},
        {"file://elsewhere.example/music/a.mp3", ""},
        {"http://example.com/a.mp3", ""},
        {"smb://server/share/a.mp3", ""},
        {"a.mp3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QString path = localFilePath(QUrl::fromEncoded(c.url));
        EXPECT_EQ(nativePath(path), c.path);
    }
}

// The destructor body runs before the members go, so the folder is emptied while the interface
// still exists. The home is declared before the interface, so it is set up first and torn down
// last.
class DropOnView : public ::testing::Test {
protected:
    ~DropOnView() override { removeAll(dir.path()); }

    // Sends enter, move and drop; returns whether the drop was accepted.
    bool dragAndDrop(const QMimeData& data, bool* entered = nullptr)
    {
        TuneView& view = ui.tuneView();
        const QPoint centre = view.rect().center();
        // The enter has to come first: QApplication hands a move or a drop to the widget that
        // accepted the last enter. Several actions are offered, and the view must settle on a
        // copy, because a source may delete its files after a move.
        QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        if (entered)
            *entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
        QDragMoveEvent move(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QDropEvent drop(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&view, &drop);
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }

    QString path(const char* relative) const { return dir.filePath(QString::fromUtf8(relative)); }

    TempHome home;
    QTemporaryDir dir;
    Interface ui;
};

TEST_F(DropOnView, LocalFilesAreTakenAsTracks)
{
    ASSERT_TRUE(writeBytes(path("f/b.mp3"), {}));
    ASSERT_TRUE(writeBytes(path("f/a.mp3"), {}));
    ASSERT_TRUE(writeBytes(path("c.wav"), {}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("c.wav")), QUrl::fromLocalFile(path("f"))});
    bool entered = false;
    EXPECT_TRUE(dragAndDrop(data, &entered));
    EXPECT_TRUE(entered);
    // One file named directly and two from the folder. The file b.mp3 was written before a.mp3 yet
    // comes last, so the folder's files are ordered by name, while c.wav keeps its place as the
    // first URL.
    ASSERT_EQ(ui.bank().count(), 3u);
    EXPECT_EQ(ui.bank().arrangedObjects()[0].value(TrackKey::Path), path("c.wav"));
    EXPECT_EQ(ui.bank().arrangedObjects()[2].value(TrackKey::Path), path("f/b.mp3"));
    EXPECT_EQ(ui.bank().selectionIndex(), 0u);
    EXPECT_TRUE(ui.window().isDocumentEdited());
}

TEST_F(DropOnView, NamesThatAreNotUtf8ArriveByteForByte)
{
    const QString name = pathFromNative(nativePath(dir.path()) + "/\xe9t\xe9.mp3");
    ASSERT_TRUE(writeBytes(name, "x"));
    QMimeData data;
    // The list is written by hand so that the test decides the encoding: each \xe9 byte becomes
    // %E9, while the slashes are exempted and stay path separators.
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + nativePath(name).toPercentEncoding("/") + "\r\n");
    EXPECT_TRUE(dragAndDrop(data));
    ASSERT_EQ(ui.bank().count(), 1u);
    EXPECT_EQ(nativePath(ui.bank().arrangedObjects()[0].value(TrackKey::Path)), nativePath(name));
}

TEST_F(DropOnView, DragsWithoutLocalFilesAreRefusedAndChangeNothing)
{
    // The file exists, so the plain text case is refused for its format and not because the path
    // leads nowhere.
    ASSERT_TRUE(writeBytes(path("a.mp3"), {}));
    const std::pair<const char*, std::function<void(QMimeData&)>> cases[] = {
        {"web addresses",
         [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("https://example.com/a.mp3"))}); }},
        {"another host's file",
         [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("file://elsewhere.example/a.mp3"))}); }},
        {"plain text naming a file", [this](QMimeData& d) { d.setText(path("a.mp3")); }},
        {"an empty list", [](QMimeData& d) { d.setData(QStringLiteral("text/uri-list"), ""); }},
    };
    for (const auto& [name, fill] : cases) {
        SCOPED_TRACE(name);
        QMimeData data;
        fill(data);
        // Starts as true, so the check below passes only if the helper really recorded a refusal.
        bool entered = true;
        EXPECT_FALSE(dragAndDrop(data, &entered));
        EXPECT_FALSE(entered);
        EXPECT_EQ(ui.bank().count(), 0u);
        EXPECT_EQ(ui.tuneView().pics().imageName(), QStringLiteral("drop"));
        EXPECT_FALSE(ui.window().isDocumentEdited());
    }
}
} // namespace
