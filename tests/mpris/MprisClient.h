#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A media controller on its own bus connection, as a shell widget or playerctl would be.
// Calls are asynchronous and waited for with the event loop running, because the player
// answers from this same thread.
class MprisClient : public QObject {
    Q_OBJECT
public:
    struct Change {
        QString interface;
        QVariantMap changed;
        QStringList invalidated;
    };

    // Listens on the connection for PropertiesChanged from the service.
    MprisClient(const QDBusConnection& bus, const QString& service);

    // Calls a method of the Player interface (or of the root one with root set); answers the
    // reply, an error message when it failed.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}, bool root = false);
    // A property's value, unwrapped; Metadata comes as a QVariantMap.
    QVariant get(const QString& name, bool root = false);
    QVariantMap metadata() { return get(QStringLiteral("Metadata")).toMap(); }
    // Sets a property of the Player interface; answers the reply.
    QDBusMessage set(const QString& name, const QVariant& value);
    // Waits until every signal the service sent before now has arrived: a round trip to it.
    void sync();

    QList<Change> changes;
    QList<qlonglong> seeked; // the Seeked signals' positions

public Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void seekedTo(qlonglong position) { seeked << position; }

private:
    QDBusMessage wait(const QDBusMessage& message);

    QDBusConnection bus_;
    QString service_;
};
