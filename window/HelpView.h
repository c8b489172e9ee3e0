#pragma once

#include <QTextEdit>

class Localizer;

// The built-in help, composed in the user's language when the view is made.
class HelpView : public QTextEdit {
    Q_OBJECT
public:
    HelpView(const Localizer& text, QWidget* parent = nullptr);

    // Runs clue.
    void awakeFromNib();
    // Replaces the whole content with the composed help.
    void clue();

private:
    const Localizer& text_;
};
