// platterly-fetch: one HTTP(S) transfer, then exit. The player runs its network transfers
// through this helper so that Qt Network, its TLS plugin and the TLS libraries never load
// into the player itself.
//
//   platterly-fetch fetch URL MAX_BYTES TIMEOUT_MS          the body goes to standard output
//   platterly-fetch download URL MAX_BYTES TIMEOUT_MS PATH  the body replaces PATH atomically
//
// Exit status 0 only when the transfer succeeded (and, in fetch mode, the body was written
// whole); 1 when it failed; 2 for unusable arguments.
#include "tools/QtNetworkFetcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <unistd.h>

namespace {

enum Status { succeeded = 0, failed = 1, unusable = 2 };

bool writeAll(const QByteArray& bytes)
{
    QFile out;
    return out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
           out.write(bytes) == bytes.size() && out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments are read before Qt sees them: none of them is ever taken as an option.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString mode = args.value(0);
    const bool download = mode == QStringLiteral("download");
    if (!(download ? args.size() == 5 : mode == QStringLiteral("fetch") && args.size() == 4))
        return unusable;
    const QUrl url(args.at(1));
    bool maxOk = false, timeoutOk = false;
    const FetchLimits limits{args.at(2).toLongLong(&maxOk),
                             std::chrono::milliseconds(args.at(3).toLongLong(&timeoutOk))};
    if (!url.isValid() || !maxOk || !timeoutOk || limits.maxBytes < 0 || limits.timeout.count() < 0)
        return unusable;

    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QtNetworkFetcher web;
    // Started from the event loop, so that a completion can end it.
    QTimer::singleShot(0, &web, [&] {
        if (download)
            web.download(url, args.at(4), limits,
                         [](bool ok) { QCoreApplication::exit(ok ? succeeded : failed); });
        else
            web.fetch(url, limits, [](std::optional<QByteArray> body) {
                QCoreApplication::exit(body && writeAll(*body) ? succeeded : failed);
            });
    });
    return app.exec();
}
