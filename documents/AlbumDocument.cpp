/*
 * Reading opens and sizes the file, loads it within the limit and hands the bytes to a parser
 * chosen by how they begin. Encoding and saving both start from encodeXml() and look at its
 * failure before they touch the text, which may then be null.
 */
#include "documents/AlbumDocument.h"

#include "core/NativePath.h"
#include "core/UniqueFd.h"
#include "documents/AlbumDocumentForms.h"
#include "documents/AtomicFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace albumdoc;

DocumentContent parseAlbumDocument(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return failed(Empty);
    if (bytes.size() > MaxDocumentSize)
        return failed(TooLarge);
    if (bytes.startsWith("bplist00"))
        return parseBinary(bytes);
    return parseXml(bytes);
}

DocumentContent readAlbumDocument(const QString& path)
{
    // Opened by its bytes, so names that are not UTF-8 work too.
    UniqueFd fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) {
        // Saved at once, since later calls may change errno.
        const int code = errno;
        return failed(code == ENOENT ? NotFound : NotReadable,
                      code == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(code)));
    }
    QFile file;
    struct stat info {};
    // Only a regular file has a size that the reading below can rely on; a directory is refused
    // here too.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return failed(NotReadable);
    if (info.st_size > MaxDocumentSize)
        return failed(TooLarge);
    // The descriptor passes from UniqueFd to the QFile, which closes it, so it has one owner at a
    // time.
    if (!file.open(fd.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return failed(NotReadable, file.errorString());
    // Sized by the file: reading with the limit as the size takes a buffer of the whole limit
    // for every document. One that grew since is read on, still within the limit.
    QByteArray bytes = file.read(qint64(info.st_size) + 1);
    // The one byte asked for beyond the size shows growth: a file of 100 bytes that yields 101 has
    // grown. The total stops at one byte over the limit, enough for parseAlbumDocument() to refuse
    // it.
    if (bytes.size() > info.st_size && file.error() == QFileDevice::NoError)
        bytes += file.read(MaxDocumentSize + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError)
        return failed(NotReadable, file.errorString());
    return parseAlbumDocument(bytes);
}

QByteArray encodeAlbumDocument(const TrackRecords& records, DocumentFailure* failure)
{
    const XmlText xml = encodeXml(records, failure);
    // `failure` must not be null: encodeXml() clears it first.
    if (*failure)
        return {};
    if (needsCarriageReturns(xml))
        return withCarriageReturns(xml);
    // Copied, because libplist's buffer is freed on return.
    return QByteArray(xml.data.get(), qsizetype(xml.size));
}

DocumentFailure writeAlbumDocument(const QString& path, const TrackRecords& records)
{
    DocumentFailure failure;
    const XmlText xml = encodeXml(records, &failure);
    if (failure)
        return failure;
    const QString error =
        needsCarriageReturns(xml)
            ? writeFileAtomically(path, withCarriageReturns(xml))
            : writeFileAtomically(path, QByteArrayView(xml.data.get(), qsizetype(xml.size)));
    if (!error.isEmpty())
        return {NotWritten, nullptr, error, {}};
    return {};
}
