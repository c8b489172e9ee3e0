#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class MediaControls;

// The player on the session bus as a media player (org.mpris.MediaPlayer2 and its Player
// interface), so that media keys, the shells' media widgets and command-line controllers
// drive it and read what plays. The decisions are the MediaControls'; this is only their
// face on the bus, and it sends PropertiesChanged, which QtDBus never does by itself.
//
// Callers are the processes of the user's session; no method takes a path or a command.
// Interface thread only: every method answers at once.
class MprisService : public QObject {
    Q_OBJECT
public:
    static inline const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString BaseName = QStringLiteral("org.mpris.MediaPlayer2.platterly");

    // raise shows the window and brings it forward; quit goes through the quit check.
    MprisService(MediaControls& controls, std::function<void()> raise, std::function<void()> quit,
                 QObject* parent = nullptr);
    ~MprisService() override;

    // Publishes the object and takes the name, or BaseName.instance<pid> when another
    // player has it. Without a bus it answers false and nothing else happens.
    bool publish(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // The name taken, empty before publish() succeeds.
    QString serviceName() const { return serviceName_; }

    MediaControls& controls() { return controls_; }
    // Run from the event loop, after the call that asked has been answered.
    void raise();
    void quit();

    // Values as they go on the bus.
    QVariant propertyValue(const QString& name) const;
    QVariantMap metadata() const;

private:
    void sendChanged(const QStringList& names);

    MediaControls& controls_;
    std::function<void()> raise_;
    std::function<void()> quit_;
    QDBusConnection bus_;
    QString serviceName_;
};

// org.mpris.MediaPlayer2: the application.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService* service);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    // Nothing is opened on request: OpenUri is not offered.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    MprisService* service_;
};

// org.mpris.MediaPlayer2.Player: the transport.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    double volume() const { return 1.0; }
    QVariantMap metadata() const;
    // The transport keeps no position; controls that cannot seek do not ask for one.
    qlonglong position() const { return 0; }
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // No seeking: these do nothing, and their arguments go nowhere.
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString& uri);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisService* service_;
};
