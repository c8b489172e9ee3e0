#include "linux/FileUri.h"

#include "core/NativePath.h"

#include <QCryptographicHash>

#include <glib.h>

QByteArray fileUri(const QString& path)
{
    gchar* uri = g_filename_to_uri(nativePath(path).constData(), nullptr, nullptr);
    if (!uri)
        return {};
    QByteArray out(uri);
    g_free(uri);
    return out;
}

QByteArray uriDigest(const QByteArray& uri)
{
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
}
