/*
 * Admits an update address by scheme first, and looks at the host's form only for plain http.
 */
#include "updater/UpdateServer.h"

#include <QStringList>

namespace update {
namespace {

// QUrl gives IPv4 hosts in dotted decimal whatever form the text had ("127.1", "0x7f000001").
bool isLoopbackAddress(const QString& host)
{
    if (host == QStringLiteral("::1"))
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // Each part must be plain decimal from 0 to 255: "+1" and "01" are refused although toInt
        // reads them. An empty part already fails toInt, so front() is not reached for it.
        if (!ok || part.size() > 3 || (part.size() > 1 && part.startsWith(u'0')) ||
            !part.front().isDigit() || value > 255)
            return false;
    }
    return parts.front() == QStringLiteral("127");
}

} // namespace

bool isAllowedServer(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    return url.scheme() == QStringLiteral("http") && isLoopbackAddress(url.host());
}

} // namespace update
