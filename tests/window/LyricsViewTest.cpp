#include "window/LyricsView.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <gtest/gtest.h>

namespace {
QColor over(QRgb backdrop, QColor below)
{
    const double a = qAlpha(backdrop) / 255.0;
    auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1 - a))); };
    return QColor(mix(qRed(backdrop), below.red()), mix(qGreen(backdrop), below.green()),
                  mix(qBlue(backdrop), below.blue()));
}

// WCAG AA for text of normal size: 4.5:1, over the lightest and the darkest picture.
TEST(LyricsView, TextKeepsAaContrastOverAnyPicture)
{
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    for (const QColor below : {QColor(Qt::white), QColor(Qt::black), QColor(255, 255, 0),
                               QColor(0, 255, 255), QColor(128, 128, 128)}) {
        const QColor backdrop = over(LyricsView::Backdrop, below);
        EXPECT_GE(contrastRatio(QColor::fromRgb(LyricsView::CurrentColor), backdrop), 4.5)
            << below.name().toStdString();
        EXPECT_GE(contrastRatio(QColor::fromRgb(LyricsView::NextColor), backdrop), 4.5)
            << below.name().toStdString();
    }
}

// Drawn over a white cover, the band behind the words is as dark as the backdrop promises, and
// only the band is drawn: the rest of the cover shows as it is.
TEST(LyricsView, DrawsTheBandAloneOverTheCover)
{
    LyricsView view;
    view.resize(400, 400);
    view.setLyrics(readLrc(u"[00:01.00]Now\n[00:02.00]Next\n[00:03.00]After\n[00:04.00]Not yet"));
    view.setLine(0);
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(200, 20), QColor(Qt::white)); // the cover's upper part
    // Left of the words, inside the band near the bottom.
    EXPECT_LE(qGray(image.pixel(30, 380)), 70);
    EXPECT_EQ(view.accessibleText(), QStringLiteral("Now"));

    // Before the first line nothing is sung; unsynced words are read whole.
    view.setLine(-1);
    EXPECT_EQ(view.accessibleText(), QString());
    view.setLyrics(readLrc(u"Plain words\nof a song"));
    EXPECT_EQ(view.accessibleText(), QStringLiteral("Plain words\nof a song"));
    // No lyrics: nothing drawn at all.
    view.setLyrics({});
    image.fill(Qt::white);
    view.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(30, 380), QColor(Qt::white));
}

// One of the families the lyrics are drawn in has Japanese, Chinese and Korean characters.
TEST(LyricsView, CjkTextHasAFont)
{
    bool found = false;
    for (const QString& family : LyricsView::fontFamilies()) {
        const QRawFont font = QRawFont::fromFont(QFont(family, 20));
        if (QFontDatabase::families().contains(family) && font.supportsCharacter(U'歌') &&
            font.supportsCharacter(U'か') && font.supportsCharacter(U'한'))
            found = true;
    }
    EXPECT_TRUE(found);
}
} // namespace
