#pragma once

#include <optional>
#include <string>

// Making update bundles: key pairs, the signed MANIFEST of a bundle, and the zip archive the
// update server offers. Used by the platterly-bundle tool and by the tests.
namespace signer {

struct KeyPair {
    std::string publicKey; // raw bytes
    std::string secretKey; // raw bytes; keep it off line
};

KeyPair makeKeyPair();

// Writes MANIFEST and MANIFEST.sig into the bundle folder, listing every folder and regular
// file in it. An error text on failure (a link or special file in the bundle, a bad key, an
// unwritable bundle); none on success.
std::optional<std::string> signBundle(const std::string& bundle, const std::string& secretKey,
                                      const std::string& appId, const std::string& version);

// Packs the bundle folder into a zip archive whose top level holds the bundle under its own
// name. Runs /usr/bin/zip. An error text on failure.
std::optional<std::string> packBundle(const std::string& bundle, const std::string& archive);

} // namespace signer
