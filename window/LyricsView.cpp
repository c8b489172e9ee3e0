/*
 * Draws lyrics in one of two ways: unsynced text as a whole, scrolled by the wheel, or the current
 * line and the next ones in a band near the bottom. setLyrics and setLine store the state, ask for
 * a repaint and tell a screen reader. paintEvent and repaintBand both take the band from layOut,
 * so the area asked for and the area drawn agree. New lyrics reset the line, so setLine has to
 * come after setLyrics.
 */
#include "window/LyricsView.h"

#include <QAccessible>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
double linear(double channel)
{
    // Undoes the sRGB curve, which is straight near black and a power above: 0.5 becomes about
    // 0.21.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(QColor c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QFont lyricsFont(int pixels, bool bold)
{
    QFont font;
    font.setFamilies(LyricsView::fontFamilies());
    // A font's pixel size must be above zero, which a tiny view would not give: a side of 20
    // divided by 26 is 0.
    font.setPixelSize(std::max(pixels, 8));
    font.setBold(bold);
    return font;
}

// Height of `text` wrapped to `width` in `font`.
int wrappedHeight(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, 100000), Qt::AlignHCenter | Qt::TextWordWrap, text)
        .height();
}
} // namespace

double contrastRatio(QColor a, QColor b)
{
    // The 0.05 also keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, equal
    // colours 1.
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

LyricsView::LyricsView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("lyrics"));
}

QStringList LyricsView::fontFamilies()
{
    // The package fonts-wqy-microhei: Chinese, Japanese kana and Korean in one 5 MB file.
    return {QFont().family(), QStringLiteral("WenQuanYi Micro Hei")};
}

void LyricsView::setLyrics(const Lyrics& lyrics)
{
    // The same lyrics set again keep their line and scroll position.
    if (lyrics == lyrics_)
        return;
    lyrics_ = lyrics;
    // The old index would point into the new lyrics. At -1 there is no current line, and layOut
    // starts the next ones at index 0.
    line_ = -1;
    scroll_ = 0;
    repaintBand();
    announce();
}

void LyricsView::setLine(qsizetype line)
{
    if (line == line_)
        return;
    line_ = line;
    repaintBand();
    announce();
}

QString LyricsView::accessibleText() const
{
    if (!lyrics_.isSynced())
        return lyrics_.text;
    // setLine takes any index, so one outside the lines is caught here and reads as no text.
    return line_ >= 0 && line_ < lyrics_.lines.size() ? lyrics_.lines.at(line_).text : QString();
}

void LyricsView::announce()
{
    // Once per change of line; a screen reader only listens once it is active.
    if (!QAccessible::isActive() || !isVisible())
        return;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void LyricsView::showEvent(QShowEvent*)
{
    // Lyrics that come while hidden are told as they show.
    announce();
}

void LyricsView::wheelEvent(QWheelEvent* event)
{
    if (lyrics_.isSynced() || lyrics_.text.isEmpty())
        return event->ignore();
    // A usual wheel notch of 120 units moves the text by 60 pixels. Only the start is held here;
    // the end depends on the wrapped height, which paintEvent measures.
    scroll_ = std::max(0, scroll_ - event->angleDelta().y() / 2);
    update();
}

void LyricsView::paintEvent(QPaintEvent*)
{
    if (lyrics_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!lyrics_.isSynced()) {
        const int side = std::min(width(), height());
        const int margin = std::max(6, side / 24);
        const int padding = std::max(6, side / 32);
        // The whole text on a backdrop over the whole cover, scrolled by the wheel.
        const QRect box = rect().adjusted(margin, margin, -margin, -margin);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Backdrop));
        painter.drawRoundedRect(box, 8, 8);
        const QFont font = lyricsFont(side / 26, false);
        const QRect inner = box.adjusted(padding, padding, -padding, -padding);
        const int height = wrappedHeight(lyrics_.text, font, inner.width());
        // Text 900 high in an inner height of 400 scrolls by at most 500, and text that fits stays
        // at 0. The corrected value is stored, so the wheel goes on from what is seen.
        scroll_ = std::clamp(scroll_, 0, std::max(0, height - inner.height()));
        painter.setClipRect(inner);
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(CurrentColor));
        painter.drawText(inner.adjusted(0, -scroll_, 0, height),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, lyrics_.text);
        return;
    }

    const Band band = layOut();
    if (band.parts.isEmpty())
        return;
    const QRect& box = band.box;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(Backdrop));
    painter.drawRoundedRect(box, 8, 8);
    // The band's height is capped in layOut, so long lines may need more than it has; they are cut
    // off at the backdrop.
    painter.setClipRect(box);
    int y = box.top() + band.padding;
    for (const Band::Part& part : band.parts) {
        painter.setFont(part.font);
        painter.setPen(part.colour);
        painter.drawText(QRect(box.left() + band.padding, y, band.textWidth, part.height),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, part.text);
        y += part.height + band.gap;
    }
}

LyricsView::Band LyricsView::layOut() const
{
    // The line sung now and the next ones, in a band over the lower part of the cover.
    Band band;
    const int side = std::min(width(), height());
    const int margin = std::max(6, side / 24);
    band.padding = std::max(6, side / 32);
    band.gap = std::max(2, side / 80);
    band.textWidth = width() - 2 * (margin + band.padding);
    const QString current = accessibleText();
    if (!current.isEmpty())
        band.parts.append({current, lyricsFont(side / 17, true), QColor::fromRgb(CurrentColor)});
    for (qsizetype i = line_ + 1; i < lyrics_.lines.size() && i <= line_ + NextLines; ++i)
        if (!lyrics_.lines.at(i).text.isEmpty())
            band.parts.append({lyrics_.lines.at(i).text, lyricsFont(side / 25, false),
                               QColor::fromRgb(NextColor)});
    if (band.parts.isEmpty())
        return band;
    // The loop adds a gap after each part, so one is taken off first. Padding 15, gap 6 and
    // heights 40 and 20 give 24 + 46 + 26 = 96.
    int total = 2 * band.padding - band.gap;
    for (Band::Part& part : band.parts) {
        part.height = wrappedHeight(part.text, part.font, band.textWidth);
        total += part.height + band.gap;
    }
    total = std::min(total, height() - 2 * margin);
    band.box = QRect(margin, height() - margin - total, width() - 2 * margin, total);
    return band;
}

void LyricsView::repaintBand()
{
    // Only where the band was and is: the cover beneath is drawn again there alone.
    if (!lyrics_.isSynced()) {
        update();
        shownBand_ = rect(); // the whole text covers it all
        return;
    }
    const QRect band = layOut().box;
    // The old band is included so that what a smaller new one leaves bare is drawn again. A null
    // rectangle, as when no line has words, adds nothing to the union.
    update(shownBand_.united(band));
    shownBand_ = band;
}
