#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The signed list of a bundle's contents, MANIFEST at the bundle's root, with its detached
// Ed25519 signature in MANIFEST.sig beside it:
//
//   platterly-manifest 1
//   app org.platterly.Platterly
//   version 2.4.0
//   d 0755 - - bin
//   f 0755 <sha256 hex> 1234567 bin/platterly
//
// UTF-8 with LF line ends, one entry per line, sorted bytewise by path without duplicates;
// the path is the rest of the line after the fourth space. Every folder and file of the
// bundle is listed except the two files above. Paths are bytes, as the file system has them.
namespace manifest {

inline constexpr char fileName[] = "MANIFEST";
inline constexpr char signatureName[] = "MANIFEST.sig";
inline constexpr std::size_t maxSize = 1 << 20;
inline constexpr std::size_t signatureSize = 64; // crypto_sign_BYTES
inline constexpr std::size_t publicKeySize = 32; // crypto_sign_PUBLICKEYBYTES
inline constexpr std::size_t secretKeySize = 64; // crypto_sign_SECRETKEYBYTES

struct Entry {
    bool folder = false;
    unsigned mode = 0;  // 0755 for folders, 0755 or 0644 for files
    std::string sha256; // lower-case hex; empty for folders
    std::uint64_t size = 0;
    std::string path; // relative, '/'-separated

    bool operator==(const Entry&) const = default;
};

struct Manifest {
    std::string appId;
    std::string version;
    std::vector<Entry> entries;

    bool operator==(const Manifest&) const = default;
};

// The strict reading: anything outside the form above gives none.
std::optional<Manifest> parse(std::string_view text);
// The text of a manifest; its entries must already be sorted and valid.
std::string format(const Manifest& manifest);

// A relative path without empty, "." or ".." components and without control characters.
bool isSafePath(std::string_view path);

// Lower-case hex of bytes, and back; none for text that is not even-length hex.
std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view hex);

} // namespace manifest
