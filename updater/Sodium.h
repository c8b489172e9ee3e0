#pragma once

#include <sodium.h>

// The libsodium functions the verifier uses, from the library loaded when a bundle is first
// verified: a player that never installs an update does not map it, nor pay for loading it at
// every launch. Null when the library cannot be loaded (then nothing verifies), which is logged
// once. Thread-safe.
struct Sodium {
    decltype(&::crypto_hash_sha256_init) hashInit;
    decltype(&::crypto_hash_sha256_update) hashUpdate;
    decltype(&::crypto_hash_sha256_final) hashFinal;
    decltype(&::crypto_sign_verify_detached) verifyDetached;

    static const Sodium* get();
};
