/*
 * Sends D-Bus calls to a media player and records the signals it sends back. Reading, setting and
 * calling all build a message and pass it to one wait, which keeps the event loop turning until
 * the reply is in. Signals arrive through that same loop and are appended to public lists, where
 * they stay until the caller clears them.
 */
#include "MprisClient.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>

namespace {
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// A map inside a variant arrives as a D-Bus argument still to be read.
QVariant unwrap(const QVariant& value)
{
    // Only maps are read out; an argument of another kind is returned as it came.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType)
            return qdbus_cast<QVariantMap>(argument);
    }
    return value;
}
} // namespace

MprisClient::MprisClient(const QDBusConnection& bus, const QString& service)
    : bus_(bus), service_(service)
{
    // The slot is looked up by this text at run time, and its parameters must fit the signal's
    // string, map and string list. Change the slot and this line together.
    bus_.connect(service_, Path, Properties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    bus_.connect(service_, Path, Player, QStringLiteral("Seeked"), this, SLOT(seekedTo(qlonglong)));
}

QDBusMessage MprisClient::set(const QString& name, const QVariant& value)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service_, Path, Properties, QStringLiteral("Set"));
    // Set takes its value as a D-Bus variant, so the value is wrapped; a bare double would give
    // the call another signature.
    message << Player << name << QVariant::fromValue(QDBusVariant(value));
    return wait(message);
}

QDBusMessage MprisClient::wait(const QDBusMessage& message)
{
    // The call times out a second before the loop gives up, so a silent service ends as an error
    // reply and not as an unfinished call.
    QDBusPendingCall pending = bus_.asyncCall(message, 5000);
    const QDeadlineTimer deadline(6000);
    while (!pending.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Let whatever the call left on the event loop (the player's report) run too.
    QCoreApplication::processEvents();
    return pending.reply();
}

QDBusMessage MprisClient::call(const QString& method, const QVariantList& arguments, bool root)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service_, Path, root ? Root : Player, method);
    message.setArguments(arguments);
    return wait(message);
}

QVariant MprisClient::get(const QString& name, bool root)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service_, Path, Properties, QStringLiteral("Get"));
    message << (root ? Root : Player) << name;
    const QDBusMessage reply = wait(message);
    // A failed read gives an invalid variant, which converts to an empty string, 0 or false.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return unwrap(reply.arguments().constFirst().value<QDBusVariant>().variant());
}

void MprisClient::sync()
{
    // Lets a player in this thread send what it still has queued. The bus keeps the order of
    // messages from one sender to one receiver, so the reply to the Get comes after those signals.
    QCoreApplication::processEvents();
    get(QStringLiteral("PlaybackStatus"));
}

void MprisClient::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated)
{
    QVariantMap values;
    // Unwrapped in the same way as in get, so a signalled map can be compared directly with one
    // that was read.
    for (auto it = changed.begin(); it != changed.end(); ++it)
        values.insert(it.key(), unwrap(it.value()));
    changes << Change{interface, values, invalidated};
}
