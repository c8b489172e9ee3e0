#pragma once

#include "updater/UpdateServices.h"

#include <string>

// Accepts a bundle only when its MANIFEST carries a valid Ed25519 signature by the one
// pinned public key, names this application, is newer than the running version, and lists
// exactly what is on disk: every folder and regular file, each file with its size and
// SHA-256, no links, no special files, nothing unlisted. On success the files get the
// listed modes.
class SignedBundleVerifier : public BundleVerifier {
public:
    // publicKey: the 32 raw key bytes (any other length accepts nothing); appId and
    // runningVersion as the running application has them.
    SignedBundleVerifier(std::string publicKey, std::string appId, QString runningVersion);

    bool verify(const QString& bundlePath) const override;

private:
    std::string publicKey_;
    std::string appId_;
    QString runningVersion_;
};
