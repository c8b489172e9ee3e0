#include "documents/AtomicFile.h"

#include "core/NativePath.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Closes the descriptor and removes the temporary file unless it was handed over.
class TempFile {
public:
    explicit TempFile(QByteArray pattern) : name_(std::move(pattern))
    {
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_ && fd_ != -2)
            ::unlink(name_.constData());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const QByteArray& name() const { return name_; }
    // Closes, reporting whether the last writes reached the file.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void renamed() { renamed_ = true; }
    void failedToCreate() { fd_ = -2; }

private:
    QByteArray name_;
    int fd_ = -1;
    bool renamed_ = false;
};

// A file without a name in the folder, which is given one only once its content is complete.
// A process killed before that leaves nothing behind in the folder.
class UnnamedFile {
public:
    explicit UnnamedFile(const QByteArray& folder)
        : fd_(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600))
    {
    }
    ~UnnamedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UnnamedFile(const UnnamedFile&) = delete;
    UnnamedFile& operator=(const UnnamedFile&) = delete;

    int fd() const { return fd_; }
    // Links the file into the folder under a fresh name from the pattern (its last six
    // characters replaced); false with errno set.
    bool link(QByteArray& pattern) const
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        static const char letters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            for (qsizetype i = pattern.size() - 6; i < pattern.size(); ++i)
                pattern[i] = letters[QRandomGenerator::global()->bounded(62)];
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, pattern.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

private:
    int fd_;
};

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes every byte; false with errno set.
bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The rename itself is on the disk once the folder is.
void syncFolder(const QByteArray& folder)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
} // namespace

QString writeFileAtomically(const QString& path, QByteArrayView bytes)
{
    const QByteArray target = nativePath(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : target.left(slash);
    const QByteArray base = target.mid(slash + 1);
    if (base.isEmpty())
        return errorText(EISDIR);

    struct stat existing {};
    const mode_t mode =
        ::stat(target.constData(), &existing) == 0 ? existing.st_mode & 07777 : modeForNewFile();
    QByteArray temporary = folder + "/." + base + ".XXXXXX";

    UnnamedFile unnamed(folder);
    if (unnamed.fd() >= 0) {
        if (!writeAll(unnamed.fd(), bytes) || ::fchmod(unnamed.fd(), mode) != 0 ||
            ::fsync(unnamed.fd()) != 0)
            return errorText(errno);
        // Named just before the rename, so that only a kill between the two can leave it.
        if (unnamed.link(temporary)) {
            if (::rename(temporary.constData(), target.constData()) != 0) {
                const int code = errno;
                ::unlink(temporary.constData());
                return errorText(code);
            }
            syncFolder(folder);
            return {}; // the content reached the disk with the fsync above
        }
        if (errno != ENOENT && errno != EPERM && errno != EXDEV)
            return errorText(errno);
        // Without /proc the file cannot be named: write a named one instead.
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errorText(errno);
    }

    TempFile temp(folder + "/." + base + ".XXXXXX");
    if (!temp.isOpen()) {
        const int code = errno;
        temp.failedToCreate();
        return errorText(code);
    }
    if (!writeAll(temp.fd(), bytes) || ::fchmod(temp.fd(), mode) != 0 || ::fsync(temp.fd()) != 0)
        return errorText(errno);
    if (!temp.close())
        return errorText(errno);
    if (::rename(temp.name().constData(), target.constData()) != 0)
        return errorText(errno);
    temp.renamed();
    syncFolder(folder);
    return {};
}
