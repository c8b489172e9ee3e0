#pragma once

// Roles and names for screen readers where Qt's own descriptions fall short: the cover is a
// picture, the main view tells the play state and its track, and the album popover (a popup,
// which Qt leaves out of the window tree) is a dialog inside the main window.
//
// Qt asks for these only once a screen reader has turned accessibility on: installing them
// costs nothing at start-up, and the player never turns accessibility on by itself.
// Interface thread; once per process, further calls do nothing.
void installAccessibility();
