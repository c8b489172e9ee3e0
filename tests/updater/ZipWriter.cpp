/*
 * Builds a zip archive in memory from entries queued in the order they were added. The add methods
 * only record a name, the data and a Unix mode with its file type bits; bytes() then lays
 * everything out in one pass. That pass fills two buffers side by side, the local headers with
 * their data and the central directory, and joins them before the end record. Names go in
 * unchecked, just as given.
 */
#include "ZipWriter.h"

#include <QtEndian>
#include <sys/stat.h>

namespace {

// The usual zip checksum, computed bit by bit. Empty data gives 0, since the initial all-ones
// value is simply inverted at the end.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (char c : data) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed,
        // and would flip the upper 24 bits too.
        crc ^= static_cast<unsigned char>(c);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    // The length is given explicitly because the bytes may contain zeros.
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

void ZipWriter::addFile(const QByteArray& name, const QByteArray& data, unsigned mode)
{
    entries_.append({name, data, S_IFREG | mode});
}

void ZipWriter::addFolder(const QByteArray& name)
{
    entries_.append({name, {}, S_IFDIR | 0755});
}

void ZipWriter::addLink(const QByteArray& name, const QByteArray& target)
{
    // A link's target is stored as the entry's data; only the type bits in the mode tell it from a
    // regular file.
    entries_.append({name, target, S_IFLNK | 0777});
}

QByteArray ZipWriter::bytes() const
{
    QByteArray out;
    QByteArray directory;
    for (const Entry& entry : entries_) {
        // Taken before the local header is written, because the directory must point at that
        // header. A header is 30 bytes, so after a first entry "a" with 3 bytes of data the second
        // starts at 34.
        const auto offset = static_cast<quint32>(out.size());
        const quint32 crc = crc32(entry.data);
        const auto size = static_cast<quint32>(entry.data.size());
        const auto nameSize = static_cast<quint16>(entry.name.size());

        put32(out, 0x04034b50);
        put16(out, 20);   // version needed
        put16(out, 0);    // flags
        put16(out, 0);    // stored
        put16(out, 0);    // time
        put16(out, 0x21); // 1980-01-01
        put32(out, crc);
        // Stored entries have the same compressed and uncompressed size, hence the value twice.
        put32(out, size);
        put32(out, size);
        put16(out, nameSize);
        put16(out, 0);
        out.append(entry.name).append(entry.data);

        put32(directory, 0x02014b50);
        put16(directory, 3 << 8 | 20); // made on Unix: the high attribute bits are the mode
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, nameSize);
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, entry.mode << 16);
        put32(directory, offset);
        directory.append(entry.name);
    }
    // Must be read before the directory is appended, while the size of out is still the
    // directory's start.
    const auto directoryOffset = static_cast<quint32>(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk, then entries in total, which agree in a single-part archive.
    put16(out, static_cast<quint16>(entries_.size()));
    put16(out, static_cast<quint16>(entries_.size()));
    put32(out, static_cast<quint32>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}
