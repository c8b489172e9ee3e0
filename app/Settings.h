#pragma once

#include "audio/pcm/GainMode.h"
#include "playback/Transport.h"
#include "updater/UpdateSettings.h"

class QSettings;

// The user's settings (Platterly.conf, [General]), read once at launch, before the audio engine
// loads, and handed to the parts that use them: nothing else reads the file.
struct Settings {
    // "ReplayGain": album, track or off.
    GainMode replayGain = GainMode::Album;
    // "Resume": the album and its place come back.
    bool resume = true;
    // "Volume": the player's own stream volume, 0 to 1.
    double volume = 1.0;
    // "Repeat": album, track or off.
    Transport::Repeat repeat = Transport::Repeat::Off;
    // "ShowLyrics": the lyrics of the track that plays show over the cover.
    bool showLyrics = false;
    // "VQ", "UpdateServer", "ApplicationsFolder".
    UpdateSettings update;

    // The application's settings file.
    static Settings read();
    static Settings read(const QSettings& file);
    // Kept for the next launch: the settings the player writes itself.
    static void saveVolume(double volume);
    static void saveRepeat(Transport::Repeat repeat);
    static void saveShowLyrics(bool show);
};
