/*
 * Runs a dbus-daemon as a child process, takes the first line it prints as the address, and opens
 * named connections to it, which the destructor drops before it kills the daemon.
 */
#include "support/PrivateBus.h"

PrivateBus::PrivateBus()
{
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000))
        return;
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : std::as_const(names_))
        QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished(5000);
}

QDBusConnection PrivateBus::connect()
{
    static int connections = 0;
    // The counter is shared by all instances because Qt keeps connection names per process:
    // connecting under a name already in use returns the existing connection.
    names_ << QStringLiteral("private-bus-%1").arg(++connections);
    return QDBusConnection::connectToBus(address_, names_.last());
}

bool FakeBus::publish(const QString& service, const QString& path, QObject* object)
{
    return bus_.registerObject(path, object, QDBusConnection::ExportAllSlots) &&
           bus_.registerService(service);
}
