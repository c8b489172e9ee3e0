#pragma once

#include <QWidget>

class HelpView;
class Localizer;

// The window of the built-in help. Esc and Ctrl+W close it, as the desktop's close shortcut
// does.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(const Localizer& text, QWidget* parent = nullptr);

    HelpView& view() { return *view_; }

    // Shows it in front, with the keyboard.
    void bringForward();

private:
    HelpView* view_; // owned by this window
};
