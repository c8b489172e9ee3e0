#pragma once

#include <QStringList>

class QMimeData;
class QUrl;

// The local file names a drag carries as "text/uri-list", as lossless paths
// (core/NativePath.h): the URL's percent-encoded bytes are decoded here, because
// QUrl::toLocalFile() would replace bytes that are not valid UTF-8. URLs of other schemes or
// of other hosts are left out.
QStringList localFilePaths(const QMimeData& data);
// The lossless path of one URL, or a null string when it names no local file.
QString localFilePath(const QUrl& url);
