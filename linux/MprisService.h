#pragma once

#include "core/InterfaceThread.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

class MediaControls;

// The player on the session bus as a media player (org.mpris.MediaPlayer2 and its Player
// interface), so that media keys, the shells' media widgets and command-line controllers
// drive it and read what plays. The decisions are the MediaControls'; this is only their
// face on the bus, and it sends PropertiesChanged, which QtDBus never does by itself.
//
// Callers are the processes of the user's session. OpenUri takes a file:// URI only, of a file
// that is there, and hands its path to the opener, which opens it as a file opened from the
// file manager is; anything else is answered with an error.
// Interface thread only: every method answers at once.
class MprisService : public QObject {
    Q_OBJECT
public:
    static inline const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString BaseName = QStringLiteral("org.mpris.MediaPlayer2.platterly");

    // raise shows the window and brings it forward; quit goes through the quit check; open
    // opens a local file as the file manager's open does, from the event loop, and answers false
    // for a kind of file the player does not open (none: OpenUri opens nothing).
    MprisService(MediaControls& controls, std::function<void()> raise, std::function<void()> quit,
                 std::function<bool(const QString& path)> open = {}, QObject* parent = nullptr);
    ~MprisService() override;

    // Publishes the object and takes the name, or BaseName.instance<pid> when another
    // player has it. Without a bus it answers false and nothing else happens.
    bool publish(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // The name taken, empty before publish() succeeds.
    QString serviceName() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return serviceName_;
    }

    MediaControls& controls()
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return controls_;
    }
    // Why the URI cannot be opened (a D-Bus error name and message), or nothing when it is
    // being opened.
    std::optional<std::pair<QString, QString>> openUri(const QString& uri);
    // Sends an error as the answer to a call.
    void replyError(const QDBusMessage& call, const QString& name, const QString& text);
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
    std::function<bool(const QString&)> open_;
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
    // Local files only: album documents and the audio files a drop takes.
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    // The desktop entry's.
    QStringList supportedMimeTypes() const;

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
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    // Always false: the album plays in its order. Without a setter, a Set is refused.
    Q_PROPERTY(bool Shuffle READ shuffle)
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
    double volume() const;
    void setVolume(double volume);
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    bool shuffle() const { return false; }
    QVariantMap metadata() const;
    // Read when asked, never signalled: controllers move it on by the clock.
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString& uri, const QDBusMessage& message);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisService* service_;
};
