#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// A bus daemon of the test's own, so that test processes running side by side can each own
// the services' well-known names. Its connections close, and the daemon ends, with it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isUp() const { return !address_.isEmpty(); }
    // For processes of the test's own to reach it; empty when the daemon did not start.
    const QString& address() const { return address_; }
    // A new connection to the bus.
    QDBusConnection connect();

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// The fakes' own connection, which owns their names.
class FakeBus {
public:
    explicit FakeBus(PrivateBus& bus) : bus_(bus.connect()) {}
    QDBusConnection& connection() { return bus_; }
    bool publish(const QString& service, const QString& path, QObject* object);

private:
    QDBusConnection bus_;
};
