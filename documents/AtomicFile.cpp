#include "documents/AtomicFile.h"

#include "core/NativePath.h"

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

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
} // namespace

QString writeFileAtomically(const QString& path, QByteArrayView bytes)
{
    const QByteArray target = nativePath(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/")
                                                                       : target.left(slash);
    const QByteArray base = target.mid(slash + 1);
    if (base.isEmpty())
        return errorText(EISDIR);

    TempFile temp(folder + "/." + base + ".XXXXXX");
    if (!temp.isOpen()) {
        const int code = errno;
        temp.failedToCreate();
        return errorText(code);
    }

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(temp.fd(), data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errorText(errno);
        }
        data += written;
        left -= written;
    }

    struct stat existing {};
    const mode_t mode = ::stat(target.constData(), &existing) == 0 ? existing.st_mode & 07777
                                                                   : modeForNewFile();
    if (::fchmod(temp.fd(), mode) != 0 || ::fsync(temp.fd()) != 0)
        return errorText(errno);
    if (!temp.close())
        return errorText(errno);
    if (::rename(temp.name().constData(), target.constData()) != 0)
        return errorText(errno);
    temp.renamed();

    // The rename itself is on the disk once the folder is.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}
