// platterly-bundle: key pairs, signed update bundles and their archives.
//
//   platterly-bundle keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
//   platterly-bundle sign BUNDLE SECRET_KEY_FILE APP_ID VERSION
//   platterly-bundle pack BUNDLE ARCHIVE.zip
//
// Key files hold hex. The secret key file is written with mode 0600 and never overwritten;
// keep it off line. The public key goes into the player's build (PLATTERLY_UPDATE_PUBLIC_KEY).
#include "tools/BundleSigner.h"
#include "updater/Manifest.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sodium.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

int usage()
{
    std::cerr << "usage: platterly-bundle keygen SECRET_KEY_FILE PUBLIC_KEY_FILE\n"
                 "       platterly-bundle sign BUNDLE SECRET_KEY_FILE APP_ID VERSION\n"
                 "       platterly-bundle pack BUNDLE ARCHIVE.zip\n";
    return 2;
}

bool writeNew(const std::string& path, const std::string& text, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

std::optional<std::string> readKey(const std::string& path)
{
    std::ifstream in(path);
    std::string hex;
    if (!(in >> hex))
        return std::nullopt;
    return manifest::fromHex(hex);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "keygen" && argc == 4) {
        const signer::KeyPair pair = signer::makeKeyPair();
        std::string secret = manifest::toHex(pair.secretKey) + "\n";
        const bool ok = writeNew(argv[2], secret, 0600) &&
                        writeNew(argv[3], manifest::toHex(pair.publicKey) + "\n", 0644);
        sodium_memzero(secret.data(), secret.size());
        if (!ok) {
            std::cerr << "platterly-bundle: cannot create the key files (they must not exist)\n";
            return 1;
        }
        return 0;
    }
    if (command == "sign" && argc == 6) {
        std::optional<std::string> key = readKey(argv[3]);
        if (!key) {
            std::cerr << "platterly-bundle: cannot read the secret key\n";
            return 1;
        }
        const auto error = signer::signBundle(argv[2], *key, argv[4], argv[5]);
        sodium_memzero(key->data(), key->size());
        if (error) {
            std::cerr << "platterly-bundle: " << *error << "\n";
            return 1;
        }
        return 0;
    }
    if (command == "pack" && argc == 4) {
        if (const auto error = signer::packBundle(argv[2], argv[3])) {
            std::cerr << "platterly-bundle: " << *error << "\n";
            return 1;
        }
        return 0;
    }
    return usage();
}
