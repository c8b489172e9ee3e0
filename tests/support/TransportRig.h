#pragma once

#include "core/AlbumList.h"
#include "playback/Transport.h"
#include "support/FakeDesktop.h"
#include "support/PlaybackFakes.h"

// The real transport over an album of the test's own, with fake players, feedback, sleep
// prevention and desktop. Suites derive their rigs from it and add what they build on top.
struct TransportRig {
    AlbumList bank;
    FakePlayerFactory factory;
    FakeOverlay feed;
    FakeInhibitor inhibitor;
    FakeDesktop desktop;
    Transport transport{bank, factory, feed, inhibitor, desktop.sheets, desktop.text};
    int user = 0; // any non-null sender: the command comes from the user
};
