/*
 * Converts between local paths and file URIs through GLib, turning its null result on failure into
 * an empty value, and derives file names from URIs by hashing.
 */
#include "linux/FileUri.h"

#include "core/NativePath.h"
#include "linux/GLibHandles.h"

#include <QCryptographicHash>

QByteArray fileUri(const QString& path)
{
    const glib::String uri(g_filename_to_uri(nativePath(path).constData(), nullptr, nullptr));
    return uri ? QByteArray(uri.get()) : QByteArray();
}

QString pathOfFileUri(const QByteArray& uri)
{
    const glib::String name(g_filename_from_uri(uri.constData(), nullptr, nullptr));
    return name ? pathFromNative(QByteArray(name.get())) : QString();
}

QByteArray uriDigest(const QByteArray& uri)
{
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
}
