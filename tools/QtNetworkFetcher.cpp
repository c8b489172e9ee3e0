/*
 * Fetches a URL into memory or into a file under limits on time and size. fetch() and download()
 * differ only in the sink that takes the chunks and in how they finish; transfer() does the
 * network work for both. Its signal handlers share one State, and any of them can end the transfer
 * through the same fail step. The result comes later through the event loop, once per request.
 */
#include "tools/QtNetworkFetcher.h"

#include "updater/UpdateServer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <memory>

namespace {

// Without any bytes for this long a transfer counts as stalled.
constexpr std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};

bool acceptable(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) // not HTTP
        return reply->error() == QNetworkReply::NoError;
    // Any 2xx status passes; a redirect or an error page does not, even if its body arrived whole.
    const int code = status.toInt();
    return code >= 200 && code < 300;
}

// An answer that sends the client elsewhere; the redirected() handler decides whether to go.
bool isRedirect(const QNetworkReply* reply)
{
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return code >= 300 && code < 400 && reply->hasRawHeader("Location");
}

} // namespace

QtNetworkFetcher::QtNetworkFetcher(QObject* parent) : QObject(parent), manager_(this) {}

void QtNetworkFetcher::fetch(const QUrl& url, const FetchLimits& limits,
                             std::function<void(std::optional<QByteArray>)> completion)
{
    // Shared by the two lambdas, as both outlive this call. An empty but successful answer gives
    // an empty array, while a failure gives no value.
    auto body = std::make_shared<QByteArray>();
    transfer(
        url, limits,
        [body](const QByteArray& chunk) {
            body->append(chunk);
            return true;
        },
        [body, completion](bool ok) { completion(ok ? std::optional(*body) : std::nullopt); });
}

void QtNetworkFetcher::download(const QUrl& url, const QString& path, const FetchLimits& limits,
                                std::function<void(bool)> completion)
{
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a failed
    // download leaves an existing file as it was.
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        // Deferred so that the callback never runs before download() has returned, just as with a
        // real transfer.
        QTimer::singleShot(0, this, [completion] { completion(false); });
        return;
    }
    transfer(
        url, limits, [file](const QByteArray& chunk) { return file->write(chunk) == chunk.size(); },
        [file, completion](bool ok) {
            if (!ok)
                file->cancelWriting();
            // commit() comes first so that it runs in both cases; after cancelWriting() it
            // discards the temporary file and returns false.
            completion(file->commit() && ok);
        });
}

void QtNetworkFetcher::transfer(const QUrl& url, const FetchLimits& limits,
                                std::function<bool(const QByteArray&)> sink,
                                std::function<void(bool)> finish)
{
    if (!update::isAllowedServer(url)) {
        QTimer::singleShot(0, this, [finish] { finish(false); });
        return;
    }
    QNetworkRequest request(url);
    // This limits silence, not the total time: with a limit of 10 seconds it is 10, with 120 it is
    // 30. The deadline timer below bounds the whole transfer.
    request.setTransferTimeout(static_cast<int>(std::min(limits.timeout, stallTimeout).count()));
    // Under this policy Qt waits at each redirect until redirectAllowed() is emitted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = manager_.get(request);
    // Qt's network thread reads only as far ahead as this: what a limit refuses is not first
    // taken off the network into memory.
    reply->setReadBufferSize(256 * 1024);

    struct State {
        qint64 received = 0;
        bool failed = false;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    auto fail = [reply, state] {
        if (state->failed)
            return;
        // Set before abort(), which emits finished() during the call; that handler must already
        // see the failure.
        state->failed = true;
        reply->abort();
    };

    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, fail);
    deadline->start(limits.timeout);

    connect(reply, &QNetworkReply::redirected, reply, [reply, url, fail](const QUrl& target) {
        // Going from https to any other scheme is refused, even on an allowed server; http to
        // https is not a downgrade.
        const bool downgrade =
            url.scheme() == QStringLiteral("https") && target.scheme() != QStringLiteral("https");
        if (update::isAllowedServer(target) && !downgrade)
            Q_EMIT reply->redirectAllowed();
        else
            fail();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limits, fail] {
        // A redirect answer has a 3xx status, which the check below would reject before the
        // redirect is followed.
        if (isRedirect(reply))
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses a body announced as too large before reading it. A length equal to maxBytes
        // passes, and a missing one is left to the count in drain.
        if (!acceptable(reply) || (length.isValid() && length.toLongLong() > limits.maxBytes))
            fail();
    });
    auto drain = [reply, limits, state, sink, fail] {
        while (!state->failed && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(64 * 1024);
            state->received += chunk.size();
            // The count is raised before the sink is called, so the chunk that crosses the limit
            // is never stored. A sink that cannot write ends the transfer too.
            if (state->received > limits.maxBytes || !sink(chunk))
                fail();
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, drain);
    connect(reply, &QNetworkReply::finished, reply, [reply, state, drain, finish] {
        // Keeps finish() to one call if finished() is emitted again, for instance by an abort from
        // the drain below.
        if (state->finished)
            return;
        state->finished = true;
        // Bytes may still be waiting when the reply finishes; they have to be counted and stored
        // before success is judged.
        drain();
        const bool ok =
            !state->failed && reply->error() == QNetworkReply::NoError && acceptable(reply);
        // Deletion is put off because this handler can run inside abort(), called from drain,
        // which still uses the reply afterwards.
        reply->deleteLater();
        finish(ok);
    });
}
