#pragma once

#include <QUrl>

namespace update {

// Whether the update feed, archives and release notes may come from this address: https://
// anywhere; http:// only from this machine's loopback (a test server), named by its address
// (127.x.x.x or ::1), never by a host name that something else could answer for.
bool isAllowedServer(const QUrl& url);

} // namespace update
