#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

// The names of the events that tie the subsystems together, each with one observer.
namespace Events {
inline const QString Move = QStringLiteral("move"); // the album was edited
inline const QString Whip = QStringLiteral("whip"); // toggle play/pause as the user
inline const QString Read = QStringLiteral("read"); // the album was replaced or cleared
inline const QString Open = QStringLiteral("open"); // open the album document in userInfo "path"
} // namespace Events

struct Event {
    QString name;
    const QObject* sender = nullptr; // may be none
    QVariantMap userInfo;            // may be empty
};

// The process's event bus. A post calls the name's observer at once on the posting thread
// and returns after it, and everything it posts in turn, has finished. An event that nobody
// observes vanishes silently. Registrations last as long as the bus.
//
// Interface thread only.
class EventBus {
public:
    using Handler = std::function<void(const Event&)>;

    // Each name has one observer; a later registration for the same name replaces it.
    void addObserver(const QString& name, Handler handler);
    void post(const QString& name, const QObject* sender = nullptr,
              const QVariantMap& userInfo = {}) const;
    bool isObserved(const QString& name) const { return observers_.contains(name); }

private:
    QHash<QString, Handler> observers_;
};
