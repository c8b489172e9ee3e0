#pragma once

#include <QString>

class DropIntake;
class Localizer;
class Sheets;

// Album ▸ Add Music…: a panel for audio files and folders, starting in the user's music
// folder (the home folder where that cannot be listed), whose choice joins the album exactly as a
// drop of the same items would (the same intake: the same order, the same cover rules). Building an
// album needs no mouse.
//
// Interface thread only. Nothing is owned.
class AddMusic {
public:
    AddMusic(Sheets& sheets, DropIntake& intake, const Localizer& text, QString musicFolder);

    // Opens the panel; the choice is appended once the user has made it.
    void begin();

private:
    Sheets& sheets_;
    DropIntake& intake_;
    const Localizer& text_;
    QString musicFolder_;
};
