#pragma once

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QVariantMap>
#include <memory>
#include <vector>

// What every fake inhibit service records.
struct InhibitLog {
    int takes = 0;
    int releases = 0;
    QString reason;
    QString application;
    uint flags = 0;
    bool holding() const { return takes - releases == 1; }
};

// Answers a call of a test's own on the fakes' connection (see SleepInhibitorRig::settle).
class FakeMarker : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.platterly.Test.Marker")
public Q_SLOTS:
    void Ping() {}
};

class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    explicit FakePortalRequest(InhibitLog& log) : log_(log) {}
public Q_SLOTS:
    void Close() { ++log_.releases; }

private:
    InhibitLog& log_;
};

class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    enum class Answer { Grant, Fail, Delay };
    explicit FakePortal(FakeBus& bus) : bus_(bus) {}

    InhibitLog log;
    Answer answer = Answer::Grant;
    QStringList handles;
    // Answers the requests held back so far.
    void answerDelayed();
    // The backend refuses the last request after all.
    void refuseLast();

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options);

private:
    FakeBus& bus_;
    std::vector<std::unique_ptr<FakePortalRequest>> requests_;
    QList<std::pair<QDBusMessage, QString>> delayed_; // call and its handle
};

class FakePowerManagement : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public:
    InhibitLog log;
    uint lastCookie = 0;
    QList<uint> released;
public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);
};

class FakeGnomeSession : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    InhibitLog log;
    uint lastCookie = 0;
    QList<uint> released;
public Q_SLOTS:
    uint Inhibit(const QString& appId, uint toplevelXid, const QString& reason, uint flags);
    void Uninhibit(uint cookie);
};

// Hands out the write end of a pipe; the lock is released when every copy of it is closed,
// which the read end sees as a hang-up.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override;
    InhibitLog log;
    QString what, mode;
    // Counts the locks whose every copy has been closed by now.
    int hungUp();
public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    QList<int> readEnds_;
};
