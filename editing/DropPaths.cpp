/*
 * Filters the URLs of a drag down to local files: each accepted URL becomes a path from its
 * decoded bytes, and one that gives an empty path is dropped from the list.
 */
#include "editing/DropPaths.h"

#include "core/NativePath.h"

#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

QString localFilePath(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(u"file", Qt::CaseInsensitive) != 0)
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0 &&
        host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return {};
    // Fully encoded, the path is plain ASCII, so nothing is lost in Latin-1; %FF then becomes the
    // single byte 0xFF.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    if (!encoded.startsWith('/'))
        return {};
    return pathFromNative(QByteArray::fromPercentEncoding(encoded));
}

QStringList localFilePaths(const QMimeData& data)
{
    QStringList paths;
    if (!data.hasUrls())
        return paths;
    for (const QUrl& url : data.urls()) {
        const QString path = localFilePath(url);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}
