/*
 * Answers each connection with one canned reply and then closes it. The constructor's handlers
 * gather the request head, record its path and pass it to serve, which looks up the route and
 * writes the reply from a timer. All of it is driven by the event loop, so a test that blocks
 * without running the loop gets no answer.
 */
#include "support/LocalHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

LocalHttpServer::LocalHttpServer()
{
    // Port 0 lets the system pick a free one, which base() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Shared by the handler's calls, because a request head may arrive in several pieces.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                if (buffer->endsWith("\r\n\r\n"))
                    return; // already answering
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n"))
                    return;
                // "GET /a HTTP/1.1" gives "/a", the key to use with route() for base() + "a"; a
                // line without a second word gives an empty path.
                const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
                const QString path = QString::fromLatin1(words.value(1));
                requests << path;
                // Cutting anything after the blank line makes the endsWith test above hold, so
                // later data cannot start a second answer.
                buffer->truncate(buffer->indexOf("\r\n\r\n") + 4);
                serve(socket, path);
            });
        }
    });
}

QString LocalHttpServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
}

void LocalHttpServer::serve(QTcpSocket* socket, const QString& path)
{
    // Copied now, so changing or clearing the routes during the delay does not alter this answer.
    const Reply reply = routes_.value(path, Reply{404, QByteArrayLiteral("not found")});
    // The client may hang up during the delay, and the socket then deletes itself.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
        if (!guard)
            return;
        QTcpSocket* socket = guard;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                          " X\r\n"
                          "Content-Type: application/octet-stream\r\nConnection: close\r\n";
        if (!reply.location.isEmpty())
            head += "Location: " + reply.location + "\r\n";
        if (reply.streamBytes > 0) {
            socket->write(head + "\r\n");
            // Written as the client reads, so a client that stops reading stops the stream.
            auto left = std::make_shared<qint64>(reply.streamBytes);
            auto refill = [this, socket, left] {
                // Refills in pieces of up to 256 KiB while under 1 MiB is waiting, so less than
                // 1.25 MiB is ever queued.
                while (*left > 0 && socket->bytesToWrite() < (1 << 20)) {
                    const qint64 n = std::min<qint64>(*left, 256 * 1024);
                    socket->write(QByteArray(n, 'x'));
                    *left -= n;
                    bytesStreamed += n;
                }
                if (*left == 0)
                    socket->disconnectFromHost();
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, refill);
            refill();
            return;
        }
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
        socket->write(head);
        if (reply.cutAfter >= 0) {
            socket->write(reply.body.left(reply.cutAfter));
            // abort() discards unsent data, so the partial body is pushed out first. With a body
            // of 10 bytes and cutAfter 4, the client is promised 10 and gets at most 4.
            socket->flush();
            socket->abort();
            return;
        }
        socket->write(reply.body);
        socket->disconnectFromHost();
    });
}
