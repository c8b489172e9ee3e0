#pragma once

#include "playback/Lyrics.h"

#include <QColor>
#include <QFont>
#include <QWidget>

// The lyrics over the cover: the line being sung, prominent, and the next ones fainter, on a
// dark backdrop that keeps both at WCAG AA contrast (4.5:1) over any picture; unsynced lyrics
// as a whole text, which the wheel scrolls. Text in Chinese, Japanese or Korean is drawn with
// a font that has it. Without lyrics it draws nothing. Clicks pass through to the cover.
//
// For screen readers its text is the current line (unsynced: the whole text); a change of line
// is told once, politely, as a status line's change.
class LyricsView : public QWidget {
    Q_OBJECT
public:
    // Black at 75 %: over white it is at most the grey of 25 %.
    static constexpr QRgb Backdrop = qRgba(0, 0, 0, 191);
    static constexpr QRgb CurrentColor = qRgb(255, 255, 255);
    static constexpr QRgb NextColor = qRgb(0xb3, 0xb3, 0xb3);
    static constexpr int NextLines = 2;

    explicit LyricsView(QWidget* parent = nullptr);

    void setLyrics(const Lyrics& lyrics);
    void setLine(qsizetype line);
    const Lyrics& lyrics() const { return lyrics_; }
    qsizetype line() const { return line_; }

    // What a screen reader reads: the line sung now, or the whole unsynced text.
    QString accessibleText() const;
    // The families the text is drawn in: the interface's, then one with CJK characters.
    static QStringList fontFamilies();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Where the synced lines go and how they are drawn.
    struct Band {
        struct Part {
            QString text;
            QFont font;
            QColor colour;
            int height = 0;
        };
        QList<Part> parts; // the line sung now, if it has words, then the next ones
        QRect box;         // the backdrop
        int padding = 0, gap = 0, textWidth = 0;
    };
    Band layOut() const;
    void repaintBand();
    void announce();

    Lyrics lyrics_;
    qsizetype line_ = -1;
    int scroll_ = 0;  // pixels the unsynced text is scrolled by
    QRect shownBand_; // where the band was last asked to be drawn
};

// The contrast ratio of two opaque colours, as WCAG defines it (1 to 21).
double contrastRatio(QColor a, QColor b);
