#pragma once

#include "core/DesktopServices.h"
#include "updater/UpdateServices.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The update panel: a small window with the status text, a busy indicator, the install
// button and a release-notes button.
class UpdatePanelWindow : public QWidget, public UpdatePanel {
public:
    explicit UpdatePanelWindow(const Localizer& text, QWidget* parent = nullptr);

    // What the two buttons do.
    void setActions(std::function<void()> install, std::function<void()> releaseNotes);

    void makeKeyAndOrderFront() override;
    void setMessage(const QString& text) override;
    void startSpinning() override;
    void stopSpinning() override;
    void hideInstallButton() override;

    QLabel* message() const { return mess_; }
    QProgressBar* spinner() const { return spin_; }
    QPushButton* installButton() const { return push_; }
    QPushButton* notesButton() const { return notes_; }

private:
    QLabel* mess_; // owned by the layout's widget tree
    QProgressBar* spin_;
    QPushButton* push_;
    QPushButton* notes_;
    std::function<void()> install_;
    std::function<void()> releaseNotes_;
};
