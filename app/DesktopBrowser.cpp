/*
 * Hands the address to Qt; callers get no word whether it opened.
 */
#include "app/DesktopBrowser.h"

#include <QDesktopServices>

void DesktopBrowser::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
