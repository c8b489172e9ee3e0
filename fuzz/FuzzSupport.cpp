/*
 * Gives the fuzz targets their logging filter, their input files and their way to stop. The
 * scratch folder is a function-local static, so it is made at the first writeInput() and a target
 * that needs no file makes none. Setup and write errors end in fail(), like a broken invariant.
 */
#include "fuzz/FuzzSupport.h"

#include <QFile>
#include <QStringList>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fuzz {
namespace {

void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
        std::abort();
    }
}

// The folder is made once and removed at exit, with whatever file is in it.
struct Scratch {
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/platterly-fuzz.XXXXXX";
        // mkdtemp() replaces the X's in place, so the folder's real name can be read from pattern
        // afterwards.
        if (!::mkdtemp(pattern.data()))
            fail("cannot make a temporary folder");
        folder = QString::fromLocal8Bit(pattern.c_str());
    }
    ~Scratch()
    {
        // rmdir() removes only an empty folder, so the files go first.
        for (const QString& name : written)
            ::unlink(QFile::encodeName(name).constData());
        ::rmdir(QFile::encodeName(folder).constData());
    }
    QString folder;
    QStringList written;
};

} // namespace

void quietQt()
{
    qInstallMessageHandler(dropMessage);
}

QString writeInput(const std::uint8_t* data, std::size_t size, const QString& name)
{
    static Scratch scratch;
    const QString path = scratch.folder + u'/' + name;
    if (!scratch.written.contains(path))
        scratch.written << path;
    const QByteArray native = QFile::encodeName(path);
    // O_TRUNC keeps the tail of a longer earlier input out of a shorter one.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot write the input file");
    // write() may take fewer bytes than asked, so the loop goes on from what is done; an empty
    // input skips it and leaves an empty file.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write the input file");
        done += std::size_t(n);
    }
    ::close(fd);
    return path;
}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
