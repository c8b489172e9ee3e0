#pragma once

#include "linux/DBusSleepInhibitor.h"
#include "support/FakeInhibitServices.h"

#include <QDBusConnection>
#include <QString>

// The real sleep inhibitor on a bus daemon of the test's own, and the fake portal that takes its
// locks once published. The inhibitor's session and system bus are both that bus.
struct SleepInhibitorRig {
    // Offers the portal under its well-known name.
    bool publishPortal()
    {
        return fakes.publish(QStringLiteral("org.freedesktop.portal.Desktop"),
                             QStringLiteral("/org/freedesktop/portal/desktop"), &portal);
    }

    PrivateBus daemon;
    FakeBus fakes{daemon};
    FakePortal portal{fakes};
    QDBusConnection client = daemon.connect();
    DBusSleepInhibitor inhibitor{client, client};
};
