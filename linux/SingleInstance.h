#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// One Platterly per user session: the first process owns the application's name on the
// session bus (org.freedesktop.Application, as desktop launchers speak it) and serves it; a
// later one hands its documents over and exits. The bus frees the name when its owner dies,
// so a crash leaves nothing stale behind.
//
// Interface thread only. Requests are answered at once and carried out from the event loop,
// so an alert that the request raises never keeps the caller waiting.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& appId, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the name. When another process has it, sends it the documents (or, with none,
    // asks it to come forward) and answers true once it has answered: this process should
    // then exit. Without a bus, or when the owner does not answer, answers false.
    bool handOver(const QStringList& paths);

    // What the running instance does with a request from outside.
    std::function<void(const QString& path)> openFile;
    std::function<void()> activate;

    // The object path that the name's interface is served at: "/" + appId with '.' -> '/'.
    static QString objectPath(const QString& appId);

    // Called through the bus, with the launch's XDG activation token ("activation-token" of
    // the platform data), which the window's activation then presents to the compositor.
    void onActivate(const QString& activationToken);
    void onOpen(const QStringList& uris, const QString& activationToken);

private:
    QString appId_;
    bool registered_ = false;
};

// The org.freedesktop.Application interface on the SingleInstance object.
class ApplicationAdaptor : public QDBusAbstractAdaptor, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance* parent)
        : QDBusAbstractAdaptor(parent), instance_(parent)
    {
    }

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData);

private:
    bool fromThisUser() const;
    static QString activationToken(const QVariantMap& platformData);

    SingleInstance* instance_;
};
