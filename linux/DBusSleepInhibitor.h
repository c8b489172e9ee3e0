#pragma once

#include "core/UniqueFd.h"
#include "playback/SleepInhibitor.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <optional>

class QDBusPendingCallWatcher;

// Keeps the machine from suspending for inactivity through the first desktop service that
// grants it: the desktop portal (flag 4, suspend), the freedesktop power manager, the GNOME
// session manager, and last logind's "idle" lock on the system bus. Every call is
// asynchronous, so a service that is started on demand never blocks the interface. The lock
// the caller wants and the lock actually held are kept apart: an uninhibit that comes while
// a request is pending releases the lock as soon as it is granted. Failures are silent.
//
// Interface thread only.
class DBusSleepInhibitor : public QObject, public SleepInhibitor {
    Q_OBJECT
public:
    enum class Service { None, Portal, PowerManagement, GnomeSession, Logind };

    // The user's session and system buses, connected on first use.
    explicit DBusSleepInhibitor(QObject* parent = nullptr);
    DBusSleepInhibitor(const QDBusConnection& session, const QDBusConnection& system,
                       QObject* parent = nullptr);
    ~DBusSleepInhibitor() override;

    void inhibit(const QString& reason) override;
    void uninhibit() override;

    // The service holding the lock now, if any.
    Service heldService() const { return held_; }
    bool isPending() const { return pending_ != nullptr; }

private Q_SLOTS:
    void portalResponse(uint response, const QVariantMap& results);

private:
    void request(Service service);
    void granted(QDBusPendingCallWatcher* call);
    void refused(Service service);
    void release();
    void unwatchPortalRequest();
    QDBusConnection session();
    QDBusConnection system();

    std::optional<QDBusConnection> session_, system_;
    bool wanted_ = false;
    QString reason_;
    QDBusPendingCallWatcher* pending_ = nullptr; // owned; the request in flight
    Service pendingService_ = Service::None;
    Service held_ = Service::None;
    // What releases the lock, by service.
    QString portalRequest_; // object path of the portal's request, watched for a late refusal
    bool portalRefused_ = false;
    uint cookie_ = 0;
    UniqueFd logindFd_;
    uint tokens_ = 0;
};
