/*
 * Checks an unpacked bundle in a fixed order: the signature over the manifest, the manifest's own
 * statements, the names and kinds on disk, and last the content of each file. verify() holds the
 * manifest in memory, so the bytes that were signed are the bytes that get parsed. The helpers
 * open files through an owning descriptor and refuse anything but regular files. The first failed
 * check ends the work with false, and modes are changed only in the last pass.
 */
#include "updater/SignedBundleVerifier.h"

#include "updater/Manifest.h"
#include "updater/Sodium.h"
#include "updater/UpdateNumbers.h"

#include <QFile>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// Owns one descriptor and closes it on every way out of a function; a negative number means none.
// Moving leaves -1 in the source, so a descriptor is not closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens a regular file without following a link at its last component.
FileDescriptor openRegular(const std::string& path, struct stat& status)
{
    // O_NOFOLLOW makes the open fail on a link at the end of the path. The kind and size then come
    // from fstat on the descriptor, so they describe the file that was opened even if the path is
    // changed meanwhile.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return FileDescriptor(-1);
    return fd;
}

// The whole of a small regular file, or none when it is larger than `limit`.
std::optional<std::string> readSmall(const std::string& path, std::size_t limit)
{
    struct stat status {};
    const FileDescriptor fd = openRegular(path, status);
    if (!fd.valid() || status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // read may deliver less than asked for, so the loop continues where it stopped. An end of file
    // before the recorded size means the file shrank, and gives none.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    char extra = 0;
    if (::read(fd.get(), &extra, 1) != 0) // grew while read
        return std::nullopt;
    return bytes;
}

bool fileMatches(const Sodium& sodium, const std::string& path, const manifest::Entry& entry)
{
    struct stat status {};
    const FileDescriptor fd = openRegular(path, status);
    // Comparing sizes first spares hashing a file that cannot match.
    if (!fd.valid() || static_cast<std::uint64_t>(status.st_size) != entry.size)
        return false;
    crypto_hash_sha256_state state;
    sodium.hashInit(&state);
    std::uint64_t total = 0;
    unsigned char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // The file may grow while it is read. Counting stops that within one 64 KiB buffer past
        // the listed size.
        total += static_cast<std::uint64_t>(n);
        if (total > entry.size)
            return false;
        sodium.hashUpdate(&state, buffer, static_cast<unsigned long long>(n));
    }
    // The 32 digest bytes become 64 hex digits and are compared as text, so the manifest's hash
    // has to be in the form toHex() gives.
    unsigned char digest[crypto_hash_sha256_BYTES];
    sodium.hashFinal(&state, digest);
    const std::string hex =
        manifest::toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    // The mode is set last, after size and hash agree, and through the same descriptor that was
    // hashed, so it reaches that very file.
    return total == entry.size && hex == entry.sha256 &&
           ::fchmod(fd.get(), static_cast<mode_t>(entry.mode)) == 0;
}

// Every folder and file under the root, by relative path, with whether it is a folder;
// none when anything else (a link, a device, a socket) is there or the walk fails.
std::optional<std::map<std::string, bool>> listTree(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, bool> found;
    std::error_code error;
    // Links are listed, never followed.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // symlink_status does not resolve links, so a link is neither folder nor regular file and
        // ends the listing with none.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return std::nullopt;
        // Under the root "/tmp/P.app", the file "/tmp/P.app/Contents/a" is recorded as
        // "Contents/a", the form in which verify() looks up the manifest's paths.
        const std::string relative = it->path().lexically_relative(root).native();
        if (fs::is_directory(status))
            found[relative] = true;
        else if (fs::is_regular_file(status))
            found[relative] = false;
        else
            return std::nullopt;
    }
    // A failed increment also ends the loop, so only this test tells a broken walk from a complete
    // one.
    if (error)
        return std::nullopt;
    return found;
}

} // namespace

SignedBundleVerifier::SignedBundleVerifier(std::string publicKey, std::string appId,
                                           QString runningVersion)
    : publicKey_(std::move(publicKey)), appId_(std::move(appId)),
      runningVersion_(std::move(runningVersion))
{
}

bool SignedBundleVerifier::verify(const QString& bundlePath) const
{
    const Sodium* sodium = Sodium::get();
    // verifyDetached takes the key as a bare pointer and reads its fixed length, so a shorter key
    // has to be refused before the call.
    if (!sodium || publicKey_.size() != manifest::publicKeySize)
        return false;
    const std::string root = QFile::encodeName(bundlePath).toStdString();
    struct stat rootStatus {};
    // The root itself must not be a link: openRegular() refuses links only at the last component
    // of a path.
    if (::lstat(root.c_str(), &rootStatus) != 0 || !S_ISDIR(rootStatus.st_mode))
        return false;

    const auto text = readSmall(root + "/" + manifest::fileName, manifest::maxSize);
    const auto signature = readSmall(root + "/" + manifest::signatureName, manifest::signatureSize);
    // readSmall() rejects a signature that is too long; this rejects one that is too short, since
    // its length is not passed on either.
    if (!text || !signature || signature->size() != manifest::signatureSize)
        return false;
    // libsodium returns 0 for a valid signature. Parsing waits until after this, so unsigned text
    // never reaches the parser.
    if (sodium->verifyDetached(reinterpret_cast<const unsigned char*>(signature->data()),
                               reinterpret_cast<const unsigned char*>(text->data()), text->size(),
                               reinterpret_cast<const unsigned char*>(publicKey_.data())) != 0)
        return false;

    const std::optional<manifest::Manifest> listed = manifest::parse(*text);
    if (!listed || listed->appId != appId_)
        return false;
    // No rollback: only a newer version replaces the running one.
    if (update::versionNumber(QString::fromUtf8(listed->version)) <=
        update::versionNumber(runningVersion_))
        return false;

    std::optional<std::map<std::string, bool>> onDisk = listTree(root);
    if (!onDisk)
        return false;
    // These two files cannot vouch for themselves in the list, so they are taken out before
    // counting. A manifest that lists either of them is refused, as the lookup below no longer
    // finds it.
    onDisk->erase(manifest::fileName);
    onDisk->erase(manifest::signatureName);
    if (onDisk->size() != listed->entries.size())
        return false;
    // With equal counts and distinct listed paths, finding each entry means that nothing on disk
    // is unlisted: 40 entries against 41 found items already fail above.
    for (const manifest::Entry& entry : listed->entries) {
        const auto found = onDisk->find(entry.path);
        if (found == onDisk->end() || found->second != entry.folder)
            return false;
    }
    // A separate pass, so that nothing is hashed or changed until all names and kinds agree. A
    // failure halfway leaves some modes already set. Folders get 0755 whatever the manifest says.
    for (const manifest::Entry& entry : listed->entries) {
        const std::string path = root + "/" + entry.path;
        if (entry.folder ? ::chmod(path.c_str(), 0755) != 0 : !fileMatches(*sodium, path, entry))
            return false;
    }
    // listTree() does not report the root, so it has no entry and gets its mode here.
    return ::chmod(root.c_str(), 0755) == 0;
}
