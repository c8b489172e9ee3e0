#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// What the fuzz targets share: quiet Qt logging, and inputs that the code under test can only
// take as files, written to a private temporary folder that lasts as long as the process.
namespace fuzz {

// Drops Qt's messages (every malformed input would log) but still aborts on fatal ones.
void quietQt();

// Writes the input to one reused file named `name` (its extension picks the format for some
// readers) and returns its path. Aborts when the file cannot be written: no run may test
// something other than the input.
QString writeInput(const std::uint8_t* data, std::size_t size, const QString& name);

// Stops the run at a broken invariant, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char* what);

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace fuzz
