#pragma once

#include <QByteArray>
#include <QString>

// The file:// URI of a local path exactly as GLib spells it (g_filename_to_uri), which
// recent-files entries and thumbnail names are keyed by; empty for a relative path.
QByteArray fileUri(const QString& path);
// The local path a file:// URI names, its percent-encoded bytes the file name's own (UTF-8 or
// not); empty for any other URI.
QString pathOfFileUri(const QByteArray& uri);
// The freedesktop thumbnail and cover-store name of a file: md5 of its URI, in hex.
QByteArray uriDigest(const QByteArray& uri);
