#pragma once

// What this build of the player is: the version it reports and compares updates with, and the
// public half of the release key that update bundles must be signed with, in hex (empty when
// none was given at build time, and then no update installs).
//
// It has a file and a library of its own (app/ReleaseIdentity.cpp, platterly_release) so that
// the end-to-end tests can link the very same player as another release, trusting a
// throwaway key: their own definition of releaseIdentity() takes the place of this one.
struct ReleaseIdentity {
    const char* version;
    const char* updatePublicKeyHex;
};

const ReleaseIdentity& releaseIdentity();
