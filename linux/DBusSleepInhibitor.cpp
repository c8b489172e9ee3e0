/*
 * Holds one sleep lock by walking a chain of D-Bus services until one grants it. inhibit starts
 * request at the portal; the reply comes to granted, which either records the holder in held_ or
 * goes through refused to the next service. wanted_ is the caller's last word and is checked again
 * whenever a reply or refusal arrives, since it may have changed meanwhile. pending_ and held_
 * keep a second request from starting beside the first. release undoes the lock in the way its
 * service needs, with the request path, cookie or descriptor kept from the grant.
 */
#include "linux/DBusSleepInhibitor.h"

#include "core/InterfaceThread.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>

namespace {
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString PortalRequest = QStringLiteral("org.freedesktop.portal.Request");
// Suspend only: the desktop skips its idle sleep yet may still blank the screen.
constexpr uint PortalSuspendFlag = 4;

const QString PowerService = QStringLiteral("org.freedesktop.PowerManagement");
const QString PowerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString PowerInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

const QString GnomeService = QStringLiteral("org.gnome.SessionManager");
const QString GnomePath = QStringLiteral("/org/gnome/SessionManager");
constexpr uint GnomeSuspendFlag = 4;

const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginInterface = QStringLiteral("org.freedesktop.login1.Manager");

// QDBusConnection takes the slot as text, so this must match the declaration in the header; a
// mismatch shows up at run time, not when compiling.
const char* const ResponseSlot = SLOT(portalResponse(uint, QVariantMap));

using Service = DBusSleepInhibitor::Service;

// The order in which the services are tried.
Service after(Service service)
{
    // The chain ends in None, for which request does nothing. With nothing pending or held then,
    // the next inhibit starts again from the portal.
    switch (service) {
    case Service::Portal:
        return Service::PowerManagement;
    case Service::PowerManagement:
        return Service::GnomeSession;
    case Service::GnomeSession:
        return Service::Logind;
    case Service::Logind:
    case Service::None:
        break;
    }
    return Service::None;
}

QString applicationName()
{
    return QStringLiteral(PLATTERLY_NAME);
}
} // namespace

DBusSleepInhibitor::DBusSleepInhibitor(QObject* parent) : QObject(parent) {}

DBusSleepInhibitor::DBusSleepInhibitor(const QDBusConnection& session,
                                       const QDBusConnection& system, QObject* parent)
    : QObject(parent), session_(session), system_(system)
{
}

DBusSleepInhibitor::~DBusSleepInhibitor()
{
    // Releasing a portal lock already stops the watch; the call after it covers a portal request
    // that is still unanswered.
    if (held_ != Service::None)
        release();
    unwatchPortalRequest();
}

QDBusConnection DBusSleepInhibitor::session()
{
    if (!session_)
        session_ = QDBusConnection::sessionBus();
    return *session_;
}

QDBusConnection DBusSleepInhibitor::system()
{
    if (!system_)
        system_ = QDBusConnection::systemBus();
    return *system_;
}

void DBusSleepInhibitor::inhibit(const QString& reason)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    wanted_ = true;
    reason_ = reason;
    // With a lock held or a request in flight, only the wish and the reason are stored. A new
    // reason is not sent for the current lock, but a fallback to the next service uses it.
    if (held_ == Service::None && !pending_)
        request(Service::Portal);
}

void DBusSleepInhibitor::uninhibit()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    wanted_ = false;
    // A pending request is released when it is granted.
    if (held_ != Service::None)
        release();
}

void DBusSleepInhibitor::request(Service service)
{
    QDBusConnection bus = session();
    QDBusMessage call;
    switch (service) {
    case Service::Portal: {
        // Newer portals refuse late, on the request object: watch it before asking.
        const QString token = QStringLiteral("platterly%1").arg(++tokens_);
        // The request path is worked out from the connection's unique name: with ":1.42" and the
        // first token it ends in "/request/1_42/platterly1". The growing token gives each request
        // a path of its own.
        const QString sender = bus.baseService().mid(1).replace(u'.', u'_');
        portalRequest_ = PortalPath + QStringLiteral("/request/") + sender + u'/' + token;
        portalRefused_ = false;
        bus.connect(PortalService, portalRequest_, PortalRequest, QStringLiteral("Response"), this,
                    ResponseSlot);
        call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInhibit,
                                              QStringLiteral("Inhibit"));
        call << QString() << PortalSuspendFlag
             << QVariantMap{{QStringLiteral("reason"), reason_},
                            {QStringLiteral("handle_token"), token}};
        break;
    }
    case Service::PowerManagement:
        call = QDBusMessage::createMethodCall(PowerService, PowerPath, PowerInterface,
                                              QStringLiteral("Inhibit"));
        call << applicationName() << reason_;
        break;
    case Service::GnomeSession:
        call = QDBusMessage::createMethodCall(GnomeService, GnomePath, GnomeService,
                                              QStringLiteral("Inhibit"));
        call << QStringLiteral(PLATTERLY_APP_ID) << 0u << reason_ << GnomeSuspendFlag;
        break;
    case Service::Logind:
        // logind is on the system bus, so that connection is not opened until the session services
        // have refused.
        bus = system();
        call = QDBusMessage::createMethodCall(LoginService, LoginPath, LoginInterface,
                                              QStringLiteral("Inhibit"));
        call << QStringLiteral("idle") << applicationName() << reason_ << QStringLiteral("block");
        break;
    case Service::None:
        return;
    }
    pendingService_ = service;
    pending_ = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &DBusSleepInhibitor::granted);
}

void DBusSleepInhibitor::granted(QDBusPendingCallWatcher* call)
{
    // The pending state is taken and cleared first, because refused may start the next request
    // below; clearing it afterwards would wipe out the new watcher.
    const Service service = pendingService_;
    pending_ = nullptr;
    pendingService_ = Service::None;
    call->deleteLater();

    bool ok = false;
    switch (service) {
    case Service::Portal: {
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        // The refusal signal can arrive before this reply, in which case portalResponse has left
        // its mark in portalRefused_ and a successful reply does not count.
        ok = !reply.isError() && !portalRefused_;
        if (ok && reply.value().path() != portalRequest_) {
            // A portal that names its request otherwise: watch the one it named.
            unwatchPortalRequest();
            portalRequest_ = reply.value().path();
            session().connect(PortalService, portalRequest_, PortalRequest,
                              QStringLiteral("Response"), this, ResponseSlot);
        }
        break;
    }
    case Service::PowerManagement:
    case Service::GnomeSession: {
        const QDBusPendingReply<uint> reply = *call;
        ok = !reply.isError();
        // One field serves both services, as only one lock is held at a time; held_ tells release
        // which service the cookie belongs to.
        if (ok)
            cookie_ = reply.value();
        break;
    }
    case Service::Logind: {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        // Our own copy: the reply's copy closes whenever the reply goes.
        if (!reply.isError() && reply.value().isValid())
            logindFd_ = UniqueFd(::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0));
        // The open descriptor is the lock itself, so it counts as granted only if we have one.
        ok = logindFd_.isValid();
        break;
    }
    case Service::None:
        return;
    }
    if (!ok) {
        refused(service);
        return;
    }
    held_ = service;
    // The caller gave up while the request was in flight. An uninhibit followed by another inhibit
    // in that time leaves wanted_ true, and the lock is simply kept.
    if (!wanted_)
        release();
}

void DBusSleepInhibitor::refused(Service service)
{
    // The watch must end before the next service is asked, or a late signal for the old request
    // could still reach portalResponse.
    if (service == Service::Portal)
        unwatchPortalRequest();
    if (wanted_)
        request(after(service));
}

void DBusSleepInhibitor::release()
{
    const Service service = held_;
    held_ = Service::None;
    switch (service) {
    case Service::Portal:
        // Close is addressed to the request's path, so it is sent before unwatchPortalRequest
        // clears that path. No reply is waited for.
        session().send(QDBusMessage::createMethodCall(PortalService, portalRequest_, PortalRequest,
                                                      QStringLiteral("Close")));
        unwatchPortalRequest();
        break;
    case Service::PowerManagement: {
        QDBusMessage call = QDBusMessage::createMethodCall(PowerService, PowerPath, PowerInterface,
                                                           QStringLiteral("UnInhibit"));
        call << cookie_;
        session().send(call);
        break;
    }
    case Service::GnomeSession: {
        QDBusMessage call = QDBusMessage::createMethodCall(GnomeService, GnomePath, GnomeService,
                                                           QStringLiteral("Uninhibit"));
        call << cookie_;
        session().send(call);
        break;
    }
    case Service::Logind:
        // logind has no call for giving the lock back; it ends when the last copy of the
        // descriptor is closed.
        logindFd_.reset();
        break;
    case Service::None:
        break;
    }
}

void DBusSleepInhibitor::portalResponse(uint response, const QVariantMap&)
{
    // Zero means the portal went through with the request; the grant itself is handled by the
    // method reply in granted.
    if (response == 0)
        return;
    // The portal's backend refused after all: the request is gone, try the next service.
    if (pendingService_ == Service::Portal) {
        // The method reply is still to come, so only the mark is set; moving on here would put a
        // second request beside the pending one.
        portalRefused_ = true;
        return;
    }
    if (held_ != Service::Portal)
        return;
    // There is nothing left to close, so release is skipped and the lock is just forgotten before
    // the next service is tried.
    held_ = Service::None;
    refused(Service::Portal);
}

void DBusSleepInhibitor::unwatchPortalRequest()
{
    // An empty path means nothing is watched, which makes a repeated call harmless.
    if (portalRequest_.isEmpty())
        return;
    session().disconnect(PortalService, portalRequest_, PortalRequest, QStringLiteral("Response"),
                         this, ResponseSlot);
    portalRequest_.clear();
}
