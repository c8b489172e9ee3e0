#pragma once

#include "linux/DBusSleepInhibitor.h"
#include "support/FakeInhibitServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QTest>

// The real sleep inhibitor on a bus daemon of the test's own, and the fake portal that takes its
// locks once published. The inhibitor's session and system bus are both that bus.
struct SleepInhibitorRig {
    SleepInhibitorRig()
    {
        fakes.connection().registerObject(QStringLiteral("/marker"), &marker,
                                          QDBusConnection::ExportAllSlots);
    }

    // Offers the portal under its well-known name.
    bool publishPortal()
    {
        return fakes.publish(QStringLiteral("org.freedesktop.portal.Desktop"),
                             QStringLiteral("/org/freedesktop/portal/desktop"), &portal);
    }

    // Waits until the fakes have taken every call the inhibitor has sent so far, for checks
    // that nothing more happens: the bus keeps the order of one connection's calls, and the
    // fakes take theirs in turn, so a call of the test's own on the inhibitor's connection is
    // answered after them.
    bool settle()
    {
        const QDBusPendingCall ping = client.asyncCall(QDBusMessage::createMethodCall(
            fakes.connection().baseService(), QStringLiteral("/marker"),
            QStringLiteral("org.platterly.Test.Marker"), QStringLiteral("Ping")));
        return QTest::qWaitFor([&] { return ping.isFinished(); }, 10000) && !ping.isError();
    }

    PrivateBus daemon;
    FakeBus fakes{daemon};
    FakeMarker marker;
    FakePortal portal{fakes};
    QDBusConnection client = daemon.connect();
    DBusSleepInhibitor inhibitor{client, client};
};
