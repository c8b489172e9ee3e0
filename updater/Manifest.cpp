/*
 * Reads manifest text into a Manifest, writes one back as text, and converts between bytes and
 * hex. parse() checks the three fixed lines, then hands each further line to parseEntry(), which
 * takes four fields off its front and keeps the remainder as the path. Each entry has a single
 * accepted spelling, so a valid, sorted manifest within the size limit survives format() and
 * parse() unchanged. Nothing here looks at the signature or the file system.
 */
#include "updater/Manifest.h"

#include <charconv>

namespace manifest {
namespace {

constexpr std::string_view header = "platterly-manifest 1";
constexpr std::string_view appPrefix = "app ";
constexpr std::string_view versionPrefix = "version ";

// Empty text passes; the caller checks the length.
bool isLowerHex(std::string_view text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool hasControl(std::string_view text)
{
    for (char c : text) {
        // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would
        // compare below 0x20 without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

// Splits off the text up to the next space.
std::optional<std::string_view> field(std::string_view& rest)
{
    // Two spaces in a row give an empty field rather than being skipped. When no space is left,
    // `rest` stays untouched.
    const auto space = rest.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::string_view head = rest.substr(0, space);
    rest.remove_prefix(space + 1);
    return head;
}

std::optional<Entry> parseEntry(std::string_view line)
{
    // The order of these calls is the order of the columns, as each one shortens `line`. After the
    // fourth only the path remains, spaces included: "f 0644 HASH 12 share/my file" leaves
    // "share/my file".
    const auto kind = field(line);
    const auto mode = field(line);
    const auto hash = field(line);
    const auto size = field(line);
    if (!kind || !mode || !hash || !size || !isSafePath(line))
        return std::nullopt;
    Entry entry;
    entry.path = std::string(line);
    if (*kind == "d") {
        if (*mode != "0755" || *hash != "-" || *size != "-")
            return std::nullopt;
        entry.folder = true;
        entry.mode = 0755;
        return entry;
    }
    if (*kind != "f")
        return std::nullopt;
    if (*mode == "0755")
        entry.mode = 0755;
    else if (*mode == "0644")
        entry.mode = 0644;
    else
        return std::nullopt;
    if (hash->size() != 64 || !isLowerHex(*hash))
        return std::nullopt;
    entry.sha256 = std::string(*hash);
    // from_chars would accept leading zeros, giving one size several spellings: "0" is allowed,
    // "012" is not.
    if (size->empty() || (size->size() > 1 && size->front() == '0'))
        return std::nullopt;
    const auto [end, error] =
        std::from_chars(size->data(), size->data() + size->size(), entry.size);
    // A size beyond 64 bits sets the error; "12x" parses as 12 but stops before the end, which the
    // second test catches.
    if (error != std::errc() || end != size->data() + size->size())
        return std::nullopt;
    return entry;
}

} // namespace

bool isSafePath(std::string_view path)
{
    if (path.empty() || hasControl(path))
        return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const std::string_view part = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty part covers a leading slash, a trailing one and a doubled one: "/bin", "bin/"
        // and "bin//x" are all refused.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

std::optional<Manifest> parse(std::string_view text)
{
    if (text.size() > maxSize || text.empty() || text.back() != '\n')
        return std::nullopt;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        // Always finds a line end, because the text was checked to finish with one. The views
        // point into `text`; what is kept from them is copied into strings.
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 3 || lines[0] != header || !lines[1].starts_with(appPrefix) ||
        !lines[2].starts_with(versionPrefix))
        return std::nullopt;
    Manifest manifest;
    manifest.appId = std::string(lines[1].substr(appPrefix.size()));
    manifest.version = std::string(lines[2].substr(versionPrefix.size()));
    if (manifest.appId.empty() || manifest.version.empty() || hasControl(manifest.appId) ||
        hasControl(manifest.version))
        return std::nullopt;
    // The order is that of whole path strings, so a folder comes before its contents: "bin" is a
    // prefix of "bin/platterly" and therefore smaller.
    for (std::size_t i = 3; i < lines.size(); ++i) {
        std::optional<Entry> entry = parseEntry(lines[i]);
        if (!entry)
            return std::nullopt;
        // Strictly increasing: sorted, and no path twice.
        if (!manifest.entries.empty() && !(manifest.entries.back().path < entry->path))
            return std::nullopt;
        // Only the two names at the root are barred; "doc/MANIFEST" is an ordinary entry. The
        // manifest could not hold its own hash, and the signature is made over the manifest.
        if (entry->path == fileName || entry->path == signatureName)
            return std::nullopt;
        manifest.entries.push_back(std::move(*entry));
    }
    return manifest;
}

// Checks nothing: a folder is written as 0755 whatever its mode, and a file mode other than 0755
// comes out as 0644.
std::string format(const Manifest& manifest)
{
    std::string text;
    text.append(header).append("\n");
    text.append(appPrefix).append(manifest.appId).append("\n");
    text.append(versionPrefix).append(manifest.version).append("\n");
    for (const Entry& entry : manifest.entries) {
        if (entry.folder) {
            text.append("d 0755 - - ");
        } else {
            text.append(entry.mode == 0755 ? "f 0755 " : "f 0644 ");
            text.append(entry.sha256).append(" ").append(std::to_string(entry.size)).append(" ");
        }
        text.append(entry.path).append("\n");
    }
    return text;
}

std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Keeps the table index between 0 and 15; a negative char shifted right would stay
        // negative.
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0xf]);
    }
    return hex;
}

// More lenient than isLowerHex(): upper-case digits are taken too. Empty text gives an empty
// string, not none.
std::optional<std::string> fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "4f" gives 4 << 4 | 15, which is 79. Both digits are known to be valid here, so no -1
        // enters the shift.
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return bytes;
}

} // namespace manifest
