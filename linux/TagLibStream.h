#pragma once

#include <QString>
#include <memory>
#include <taglib/tfilestream.h>

// Opens a file for TagLib read-only by the exact bytes of its name. Anything but a regular file
// (a pipe, a device) is refused, since reading it could block the reader for good. Null when
// it cannot be opened.
std::unique_ptr<TagLib::FileStream> openTagStream(const QString& path);
