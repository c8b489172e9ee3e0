// Which image format plugins load. Each test runs in a process of its own under CTest; run
// together in one process, a later test only sees what an earlier one has not loaded yet.
#include "ImageFixtures.h"
#include "core/ImageCoding.h"
#include "window/BuiltinIconStyle.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QMenuBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

TEST(ImagePlugins, CoversOfTheCommonFormatsLoadOnlyTheirOwnPlugin)
{
    // The allowed set names the one plugin a format may bring in; PNG and BMP must decode without
    // any.
    QTemporaryDir folder;
    const struct {
        const char* extension;
        QSet<QString> allowed;
    } cases[] = {
        {"png", {}},
        {"bmp", {}},
        {"jpg", {QStringLiteral("libqjpeg.so")}},
        {"gif", {QStringLiteral("libqgif.so")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const QByteArray bytes = ffmpegPicture(folder.path(), QString::fromLatin1(c.extension));
        // Taken after the picture is made and before it is decoded, so only the decoding is
        // measured. Plugins loaded by earlier rows are already in this snapshot.
        const QSet<QString> before = loadedImagePlugins();
        EXPECT_FALSE(decodeImage(bytes).isNull());
        EXPECT_EQ(imagePluginsLoadedSince(before, c.allowed), "");
    }

    // A fresh baseline for the PNG paths: encoding and decoding with alpha, and a read that fails
    // because the file is missing. None of them may load a plugin.
    const QSet<QString> before = loadedImagePlugins();
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    EXPECT_FALSE(decodeImageAs(encodePng(picture), "png").isNull());
    EXPECT_TRUE(readImageFile(folder.filePath(QStringLiteral("missing")), "png").isNull());
    EXPECT_EQ(imagePluginsLoadedSince(before), "");
}

TEST(ImagePlugins, MenuBarAndFileIconLoadNone)
{
    const QString original = QApplication::style()->name();
    // QApplication takes ownership of the style, so it is not deleted here. The snapshot follows
    // the switch, which keeps anything loaded by the switch itself out of the count.
    QApplication::setStyle(new BuiltinIconStyle(original));
    const QSet<QString> before = loadedImagePlugins();
    {
        QWidget window;
        auto* bar = new QMenuBar(&window);
        bar->addMenu(QStringLiteral("&Album"));
        QTemporaryFile file;
        // A QTemporaryFile has no name until it is opened, and the icon provider needs a real file
        // to look at.
        ASSERT_TRUE(file.open());
        const QIcon icon = QFileIconProvider().icon(QFileInfo(file.fileName()));
        // Asking for a pixmap makes the icon render; an icon alone may put off loading its picture
        // until then.
        EXPECT_FALSE(icon.pixmap(128).isNull());
        QStyle* style = QApplication::style();
        EXPECT_FALSE(
            style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).isNull());
        EXPECT_FALSE(style->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).isNull());
    }
    EXPECT_EQ(imagePluginsLoadedSince(before), "");
    // The style is shared by the whole application, so the earlier one is put back by name for
    // later tests.
    QApplication::setStyle(original);
}
