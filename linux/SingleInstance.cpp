/*
 * Claims the application's bus name or, when it is taken, sends this launch's documents to the
 * owner. In the owner, requests reach the ApplicationAdaptor, which checks the caller's user and
 * passes them to onActivate() or onOpen(); these queue the work for the event loop. The activation
 * token travels from the new process's environment, through the platform data, into the owner's
 * environment for one activation. The activate and openFile callbacks are looked up when the
 * queued work runs, not when the request arrives.
 */
#include "linux/SingleInstance.h"

#include "core/InterfaceThread.h"
#include "core/NativePath.h"
#include "linux/FileUri.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>
#include <glib.h>
#include <unistd.h>

namespace {
const QString Interface = QStringLiteral("org.freedesktop.Application");
// The longest that a second launch blocks on an owner that does not answer.
constexpr int HandOverTimeoutMs = 5000;

// Qt's Wayland platform presents the token in XDG_ACTIVATION_TOKEN at the next activation of a
// window (and clears it); it offers no other way in before Qt 6.5. Set on the interface
// thread just for that activation: elsewhere nothing takes it, and it would go on to every
// program the player starts.
void activateWithToken(const QString& token, const std::function<void()>& activate)
{
    // An empty token leaves the variable alone, so one that this process was started with stays
    // for its first window.
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    if (activate)
        activate();
    if (!token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace

SingleInstance::SingleInstance(const QString& appId, QObject* parent)
    : QObject(parent), appId_(appId)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Only the owner has anything to withdraw: a handOver() that lost the name has already
    // unregistered its object.
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(appId_);
        bus.unregisterObject(objectPath(appId_));
    }
}

QString SingleInstance::objectPath(const QString& appId)
{
    QString path = u'/' + appId;
    // Object paths allow no '-', so it becomes '_': "org.example.My-App" gives
    // "/org/example/My_App".
    path.replace(u'.', u'/').replace(u'-', u'_');
    return path;
}

bool SingleInstance::handOver(const QStringList& paths)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString path = objectPath(appId_);
    // Exported before the name is claimed, so no request finds the name without the object.
    bus.registerObject(path, this, QDBusConnection::ExportAdaptors);
    // The claim itself is the test for another instance, so two launches at the same moment cannot
    // both win.
    if (bus.registerService(appId_)) {
        registered_ = true;
        return false;
    }
    // This process will not serve requests, so its object goes before the owner is called.
    bus.unregisterObject(path);

    QDBusMessage call;
    const QVariantMap platformData{
        {QStringLiteral("activation-token"), qEnvironmentVariable("XDG_ACTIVATION_TOKEN")}};
    if (paths.isEmpty()) {
        call = QDBusMessage::createMethodCall(appId_, path, Interface, QStringLiteral("Activate"));
        call << platformData;
    } else {
        QStringList uris;
        for (const QString& p : paths)
            uris << QString::fromLatin1(fileUri(p));
        call = QDBusMessage::createMethodCall(appId_, path, Interface, QStringLiteral("Open"));
        call << uris << platformData;
    }
    // Blocks so that the process does not exit before the owner has answered. An error reply or a
    // time-out gives false, and the caller goes on without owning the name.
    return bus.call(call, QDBus::Block, HandOverTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// The session bus is the user's own; a peer of another user is refused all the same.
bool ApplicationAdaptor::fromThisUser() const
{
    if (!calledFromDBus())
        return true;
    const QDBusConnectionInterface* daemon = connection().interface();
    if (!daemon)
        return false;
    // The bus daemon is asked for the sender's user id, rather than the sender itself; a lookup
    // that fails refuses the request.
    const QDBusReply<uint> uid = daemon->serviceUid(message().service());
    return uid.isValid() && uid.value() == ::getuid();
}

void SingleInstance::onActivate(const QString& activationToken)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    QTimer::singleShot(0, this,
                       [this, activationToken] { activateWithToken(activationToken, activate); });
}

void SingleInstance::onOpen(const QStringList& uris, const QString& activationToken)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    QStringList paths;
    for (const QString& uri : uris) {
        // URIs that give no local path are skipped and the rest still open; if none is left, the
        // window still comes forward.
        const QString path = pathOfFileUri(uri.toUtf8());
        if (!path.isEmpty())
            paths << path;
    }
    QTimer::singleShot(0, this, [this, paths, activationToken] {
        // The window comes forward once, before the files, so the token is spent on it; the files
        // then open in the order given.
        activateWithToken(activationToken, activate);
        if (openFile)
            for (const QString& path : paths)
                openFile(path);
    });
}

QString ApplicationAdaptor::activationToken(const QVariantMap& platformData)
{
    // A missing key gives an empty token, which activateWithToken() takes as none.
    return platformData.value(QStringLiteral("activation-token")).toString();
}

void ApplicationAdaptor::Activate(const QVariantMap& platformData)
{
    if (fromThisUser())
        instance_->onActivate(activationToken(platformData));
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platformData)
{
    if (fromThisUser())
        instance_->onOpen(uris, activationToken(platformData));
}

// No actions are told apart: each one, whatever its name or parameter, just brings the application
// forward.
void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList& parameter,
                                        const QVariantMap& platformData)
{
    Q_UNUSED(name);
    Q_UNUSED(parameter);
    if (fromThisUser())
        instance_->onActivate(activationToken(platformData));
}
