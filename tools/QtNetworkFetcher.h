#pragma once

#include "updater/UpdateServices.h"

#include <QNetworkAccessManager>
#include <QObject>

// HTTP(S) transfers with Qt's network access, on the interface thread's event loop.
// Bodies are read as they arrive, so an oversized answer is cut off, never held whole. Only
// servers that updates may come from are asked (update::isAllowedServer), redirects included,
// and a redirect never goes from https:// to http://.
class QtNetworkFetcher : public QObject, public WebFetcher {
public:
    explicit QtNetworkFetcher(QObject* parent = nullptr);

    void fetch(const QUrl& url, const FetchLimits& limits,
               std::function<void(std::optional<QByteArray>)> completion) override;
    void download(const QUrl& url, const QString& path, const FetchLimits& limits,
                  std::function<void(bool)> completion) override;

private:
    // Feeds the body to `sink` chunk by chunk (false from it ends the transfer), then calls
    // `finish` once with whether all went well.
    void transfer(const QUrl& url, const FetchLimits& limits,
                  std::function<bool(const QByteArray&)> sink, std::function<void(bool)> finish);

    QNetworkAccessManager manager_;
};
