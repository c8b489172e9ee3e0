/*
 * Turns a bundle folder into a signed and packed update. signBundle() walks the folder, records a
 * hash and mode for each file, sorts the entries, formats them as text, signs exactly that text
 * and writes both into the bundle. packBundle() then zips the folder, so it has to run after
 * signing for the archive to hold the manifest. Both return an error text, or nothing on success.
 */
#include "tools/BundleSigner.h"

#include "updater/Manifest.h"

#include <QProcess>
#include <QString>
#include <filesystem>
#include <fstream>
#include <sodium.h>
#include <sstream>
#include <system_error>

namespace signer {
namespace {

namespace fs = std::filesystem;

// Returns the digest in hex and sets size to the number of bytes actually hashed, so that both
// describe the same read. On failure the value of size must not be used.
std::optional<std::string> sha256(const fs::path& file, std::uint64_t& size)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    char buffer[1 << 16];
    size = 0;
    // The last read usually comes up short and ends the loop, but gcount() still tells how much
    // arrived. A file of 100000 bytes is hashed as 65536 and then 34464.
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = in.gcount();
        size += static_cast<std::uint64_t>(n);
        crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char*>(buffer),
                                  static_cast<unsigned long long>(n));
    }
    // Reaching the end sets eof and fail, which is normal; only bad means a read error.
    if (in.bad())
        return std::nullopt;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return manifest::toHex(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

bool writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out errors that buffering would hide. If the file could not be opened,
    // the stream is already failed and this gives false as well.
    return static_cast<bool>(out.flush());
}

} // namespace

// Both strings are empty if libsodium cannot start, so callers have to check for that.
KeyPair makeKeyPair()
{
    if (sodium_init() < 0)
        return {};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    KeyPair pair{std::string(reinterpret_cast<char*>(publicKey), sizeof publicKey),
                 std::string(reinterpret_cast<char*>(secretKey), sizeof secretKey)};
    // Clears the local copy of the secret key; the one in the returned pair is now the caller's to
    // look after.
    sodium_memzero(secretKey, sizeof secretKey);
    return pair;
}

std::optional<std::string> signBundle(const std::string& bundle, const std::string& secretKey,
                                      const std::string& appId, const std::string& version)
{
    if (sodium_init() < 0)
        return "libsodium cannot start";
    // crypto_sign_detached() gets only a pointer and reads a fixed number of bytes, so a shorter
    // key has to be stopped here.
    if (secretKey.size() != manifest::secretKeySize)
        return "the secret key must be 64 bytes";
    const fs::path root(bundle);
    std::error_code error;
    // symlink_status() looks at the path itself, so a link to a folder does not count as a folder.
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return bundle + " is not a folder";

    manifest::Manifest list{appId, version, {}};
    // The error_code forms keep the walk from throwing. A failed step ends the loop, and the check
    // after it reports the error.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = it->path().lexically_relative(root).native();
        // The manifest cannot contain its own hash, and leaving out both files lets a bundle be
        // signed again. Only the top level matches: a file of the same name in a subfolder is
        // listed.
        if (relative == manifest::fileName || relative == manifest::signatureName)
            continue;
        if (!manifest::isSafePath(relative))
            return "unsuitable file name: " + relative;
        const fs::file_status status = it->symlink_status(error);
        manifest::Entry entry;
        entry.path = relative;
        if (fs::is_directory(status)) {
            entry.folder = true;
            entry.mode = 0755;
        } else if (fs::is_regular_file(status)) {
            const auto hash = sha256(it->path(), entry.size);
            if (!hash)
                return "cannot read " + relative;
            entry.sha256 = *hash;
            const bool executable =
                (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
            // Modes are reduced to two values by the owner's execute bit: 0700 becomes 0755 and
            // 0664 becomes 0644.
            entry.mode = executable ? 0755 : 0644;
        } else {
            return "not a folder or regular file: " + relative;
        }
        list.entries.push_back(std::move(entry));
    }
    if (error)
        return "cannot list " + bundle + ": " + error.message();
    // Directory order is unspecified, so sorting makes the same contents give the same text.
    std::sort(list.entries.begin(), list.entries.end(),
              [](const manifest::Entry& a, const manifest::Entry& b) { return a.path < b.path; });

    const std::string text = manifest::format(list);
    // Reading the text back catches an id or version that the format cannot carry, before anything
    // is signed or written.
    if (!manifest::parse(text))
        return "the version or application id cannot be written in a manifest";
    unsigned char signature[crypto_sign_BYTES];
    // The signature covers these exact bytes, so the file must be written from the same string, in
    // binary mode.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), reinterpret_cast<const unsigned char*>(secretKey.data()));
    if (!writeFile(root / manifest::fileName, text) ||
        !writeFile(root / manifest::signatureName,
                   std::string(reinterpret_cast<char*>(signature), sizeof signature)))
        return "cannot write the manifest into " + bundle;
    return std::nullopt;
}

std::optional<std::string> packBundle(const std::string& bundle, const std::string& archive)
{
    const fs::path root = fs::absolute(fs::path(bundle)).lexically_normal();
    // A trailing slash leaves the path without a file name: "/a/App/" has the parent path
    // "/a/App", so one more step up is needed to reach "/a" and the name "App".
    const fs::path parent =
        root.has_filename() ? root.parent_path() : root.parent_path().parent_path();
    const fs::path name = root.has_filename() ? root.filename() : root.parent_path().filename();
    // Made absolute because zip runs in another working directory, where a relative name would
    // point elsewhere.
    const fs::path target = fs::absolute(fs::path(archive));
    std::error_code error;
    // zip adds to an existing archive, so an old one would keep files that have since left the
    // bundle. The error is ignored because usually there is nothing to remove.
    fs::remove(target, error);

    QProcess zip;
    zip.setWorkingDirectory(QString::fromStdString(parent.native()));
    // -X: no extra file attributes, -y: a link stays a link (and fails verification).
    zip.start(QStringLiteral("/usr/bin/zip"),
              {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"),
               QStringLiteral("-y"), QString::fromStdString(target.native()),
               QString::fromStdString(name.native())});
    // Blocks without a time limit. A zip that cannot be started, crashes or returns non-zero takes
    // the same error path.
    if (!zip.waitForFinished(-1) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        return "zip failed: " + zip.readAllStandardError().toStdString();
    return std::nullopt;
}

} // namespace signer
