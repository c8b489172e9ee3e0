/*
 * Fills a read-only text view with the help pieces, each in its own font. The constructor leaves
 * it empty until awakeFromNib() or clue() runs, and text_ is a reference, so the localizer must
 * outlive the view.
 */
#include "window/HelpView.h"

#include "window/HelpText.h"

#include <QTextCursor>
#include <QTextDocument>

HelpView::HelpView(const Localizer& text, QWidget* parent) : QTextEdit(parent), text_(text)
{
    setReadOnly(true);
    // Comes after setReadOnly(), which sets interaction flags of its own.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void HelpView::awakeFromNib()
{
    clue();
}

void HelpView::clue()
{
    QTextDocument* content = document();
    content->clear();
    QTextCursor cursor(content);
    for (const HelpPiece& piece : composeHelp(text_)) {
        QFont font = this->font();
        font.setPointSize(piece.pointSize);
        font.setBold(piece.bold);
        QTextCharFormat format;
        format.setFont(font);
        cursor.insertText(piece.text + QStringLiteral("\n\n"), format);
    }
    moveCursor(QTextCursor::Start);
}
