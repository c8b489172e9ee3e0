#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

// A tiny HTTP/1.1 server on 127.0.0.1 for the updater tests. Each path gets a canned answer,
// which can come late, be cut off mid-body, be a long body streamed without a length or be a
// redirect.
// Unknown paths get 404. Runs on the test's event loop.
class LocalHttpServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;        // wait this long before answering
        qint64 cutAfter = -1;   // close after this many body bytes (the length says all of it)
        qint64 streamBytes = 0; // instead of body: this many bytes, without a length header
        QByteArray location{};  // a Location header, for redirects
    };

    LocalHttpServer();

    // The base URL, ending in "/".
    QString base() const;
    void route(const QString& path, const Reply& reply) { routes_[path] = reply; }
    void clear()
    {
        routes_.clear();
        requests.clear();
    }

    QStringList requests;     // paths asked for, in order
    qint64 bytesStreamed = 0; // body bytes of streamed answers written so far

private:
    void serve(class QTcpSocket* socket, const QString& path);

    QTcpServer server_;
    QMap<QString, Reply> routes_;
};
