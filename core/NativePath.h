#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes, not always valid UTF-8. Paths are kept as QString with each
// byte that is not part of valid UTF-8 held as a lone surrogate U+DC80..U+DCFF, so that the
// string turns back into the very same bytes. Open such paths through nativePath(): Qt's own
// file classes would encode the surrogates differently.

// The bytes of a file name as a lossless string.
QString pathFromNative(const QByteArray& bytes);
// The string back as the file name's bytes.
QByteArray nativePath(const QString& path);
// Whether the path holds bytes that are not valid UTF-8 (and so cannot be stored as text).
bool hasUndecodableBytes(const QString& path);
// The path to show: each undecodable byte as U+FFFD.
QString readablePath(const QString& path);
// The path of name (one component, or a relative path) inside folder, with one slash between.
inline QString childPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}
