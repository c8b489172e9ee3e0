/*
 * Exports the player on D-Bus through two adaptors that hang on one service object, and turns the
 * MediaControls' change notices into PropertiesChanged signals. Calls and property reads arrive at
 * an adaptor and go on through the service, to the controls or to the raise, quit and open
 * callbacks; the state is asked for at each read, so no copy here can go stale. serviceName_
 * doubles as the published flag: publish() sets it together with bus_, and while it is empty
 * neither sendChanged() nor the destructor touches the bus.
 */
#include "linux/MprisService.h"

#include "core/InterfaceThread.h"
#include "core/NativePath.h"
#include "linux/FileUri.h"
#include "playback/MediaControls.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>
#include <sys/stat.h>

namespace {
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

// bus_ only holds a place until publish() assigns the real connection, since QDBusConnection has
// no default constructor.
MprisService::MprisService(MediaControls& controls, std::function<void()> raise,
                           std::function<void()> quit, std::function<bool(const QString&)> open,
                           QObject* parent)
    : QObject(parent), controls_(controls), raise_(std::move(raise)), quit_(std::move(quit)),
      open_(std::move(open)), bus_(QString())
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // QtDBus finds adaptors among the direct children of the registered object, so both must have
    // this as their parent, which also deletes them.
    new MprisRootAdaptor(this);
    auto* player = new MprisPlayerAdaptor(this);
    connect(&controls_, &MediaControls::changed, this, &MprisService::sendChanged);
    // Relayed through the adaptor's own signal, which QtDBus sends on the bus once the object is
    // exported; with the adaptor as context the connection ends with it.
    connect(&controls_, &MediaControls::seeked, player,
            [player](std::int64_t position) { Q_EMIT player->Seeked(qlonglong(position)); });
}

MprisService::~MprisService()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (serviceName_.isEmpty())
        return;
    // The reverse of publish(): the name goes first, so no controller finds it without its object.
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(ObjectPath);
}

bool MprisService::publish(const QDBusConnection& bus)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // A second call answers false and leaves the first publication as it is.
    if (!serviceName_.isEmpty() || !bus.isConnected())
        return false;
    QDBusConnection connection = bus;
    // Exported before the name is taken, so a controller that sees the name finds the object.
    if (!connection.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    // With process id 4242 the second choice is org.mpris.MediaPlayer2.platterly.instance4242,
    // which differs for each running process.
    const QString instance =
        BaseName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    for (const QString& name : {BaseName, instance}) {
        // Fails when another connection owns the name, and the loop goes on to the next. Members
        // are set only on success, so a failed publish() leaves the service unpublished.
        if (connection.registerService(name)) {
            serviceName_ = name;
            bus_ = connection;
            return true;
        }
    }
    // Neither name was free: the object is withdrawn too, so a later publish() can register it
    // again.
    connection.unregisterObject(ObjectPath);
    return false;
}

void MprisService::raise()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The zero timer lets the D-Bus call return first. With this as its context, the request is
    // dropped if the service is destroyed before the event loop gets to it.
    QTimer::singleShot(0, this, [this] {
        if (raise_)
            raise_();
    });
}

void MprisService::quit()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The quit check may open an alert; the caller has its answer first.
    QTimer::singleShot(0, this, [this] {
        if (quit_)
            quit_();
    });
}

QVariantMap MprisService::metadata() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // One copy of the status serves the whole map, so its entries all describe the same track.
    const MediaMetadata m = controls_.status().metadata;
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(m.trackId)));
    // Without a track the map holds the track id alone, which tells controllers to clear what they
    // show.
    if (m.trackId == NoTrackId)
        return map;
    map.insert(QStringLiteral("xesam:title"), m.title);
    map.insert(QStringLiteral("xesam:artist"), m.artists);
    map.insert(QStringLiteral("xesam:album"), m.album);
    // The file's bytes percent-encoded, UTF-8 or not.
    if (const QByteArray url = fileUri(m.path); !url.isEmpty())
        map.insert(QStringLiteral("xesam:url"), QString::fromLatin1(url));
    if (!m.artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), m.artUrl);
    // A negative length leaves the entry out; a length of 0 is still sent.
    if (m.length >= 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(m.length));
    map.insert(QStringLiteral("xesam:trackNumber"), m.trackNumber);
    if (!m.lyrics.isEmpty())
        map.insert(QStringLiteral("xesam:asText"), m.lyrics);
    return map;
}

// The values that sendChanged() puts in its signal, looked up by property name. A name that is not
// listed here gives an invalid QVariant.
QVariant MprisService::propertyValue(const QString& name) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (name == MediaProperty::Metadata)
        return metadata();
    const MediaStatus status = controls_.status();
    if (name == MediaProperty::PlaybackStatus)
        return status.playbackStatus;
    if (name == MediaProperty::CanGoNext)
        return status.canGoNext;
    if (name == MediaProperty::CanGoPrevious)
        return status.canGoPrevious;
    if (name == MediaProperty::CanPlay)
        return status.canPlay;
    if (name == MediaProperty::CanPause)
        return status.canPause;
    if (name == MediaProperty::CanSeek)
        return status.canSeek;
    if (name == MediaProperty::Volume)
        return status.volume;
    if (name == MediaProperty::LoopStatus)
        return status.loopStatus;
    return {};
}

std::optional<std::pair<QString, QString>> MprisService::openUri(const QString& uri)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const QString path = pathOfFileUri(uri.toUtf8());
    if (path.isEmpty())
        return std::pair(QDBusError::errorString(QDBusError::InvalidArgs),
                         QStringLiteral("Only file:// URIs are opened"));
    // By its bytes: the name need not be UTF-8.
    struct stat info {};
    // stat() follows links: a link to a file or folder passes, a dangling one fails. Devices,
    // pipes and sockets are answered as not found, so the opener never gets one.
    if (::stat(nativePath(path).constData(), &info) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return std::pair(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
                         QStringLiteral("No such file: %1").arg(readablePath(path)));
    // A missing opener and an opener that refuses the path get the same answer. After true the
    // caller only learns that the opening has been accepted.
    if (!open_ || !open_(path))
        return std::pair(QStringLiteral("org.mpris.MediaPlayer2.Error.NotSupported"),
                         QStringLiteral("Not an album document, audio file or folder: %1")
                             .arg(readablePath(path)));
    return std::nullopt;
}

void MprisService::replyError(const QDBusMessage& call, const QString& name, const QString& text)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Must be set before the slot returns, or QtDBus would send its own empty reply and the caller
    // would see a success.
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(name, text));
}

void MprisService::sendChanged(const QStringList& names)
{
    if (serviceName_.isEmpty())
        return;
    QVariantMap changed;
    // Values are read now, not when the change happened, so the signal carries the latest. An
    // invalid QVariant cannot be marshalled, so each name must be one that propertyValue() answers
    // for.
    for (const QString& name : names)
        changed.insert(name, propertyValue(name));
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without a value being given; it is empty
    // because each name here comes with its value.
    signal << PlayerInterface << changed << QStringList();
    bus_.send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral(PLATTERLY_NAME);
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    // Skipping empty parts keeps a trailing comma from adding an empty type: "a,b," gives two
    // entries.
    return QStringLiteral(PLATTERLY_MIME_TYPES).split(u',', Qt::SkipEmptyParts);
}

QString MprisRootAdaptor::desktopEntry() const
{
    // The desktop file's name without ".desktop": the shell takes the icon from it.
    return QStringLiteral(PLATTERLY_APP_ID);
}

void MprisRootAdaptor::Raise()
{
    service_->raise();
}

void MprisRootAdaptor::Quit()
{
    service_->quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return service_->controls().status().playbackStatus;
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return service_->metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return service_->controls().volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    service_->controls().setVolume(volume);
}

QString MprisPlayerAdaptor::loopStatus() const
{
    return service_->controls().status().loopStatus;
}

void MprisPlayerAdaptor::setLoopStatus(const QString& status)
{
    service_->controls().setLoopStatus(status);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return service_->controls().position();
}

bool MprisPlayerAdaptor::canSeek() const
{
    return service_->controls().status().canSeek;
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return service_->controls().status().canGoNext;
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return service_->controls().status().canGoPrevious;
}

bool MprisPlayerAdaptor::canPlay() const
{
    return service_->controls().status().canPlay;
}

bool MprisPlayerAdaptor::canPause() const
{
    return service_->controls().status().canPause;
}

void MprisPlayerAdaptor::Next()
{
    service_->controls().next();
}

void MprisPlayerAdaptor::Previous()
{
    service_->controls().previous();
}

void MprisPlayerAdaptor::Pause()
{
    service_->controls().pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    service_->controls().playPause();
}

void MprisPlayerAdaptor::Stop()
{
    service_->controls().stop();
}

void MprisPlayerAdaptor::Play()
{
    service_->controls().play();
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    // A distance from the current position, negative to go back, in MPRIS's microseconds.
    service_->controls().seek(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position)
{
    // The id is unwrapped to its plain path, the form that metadata() wraps for the bus.
    service_->controls().setPosition(trackId.path(), position);
}

// QtDBus fills in the trailing message parameter itself; it is not part of the method's D-Bus
// signature. When nothing failed, QtDBus sends the empty reply after the return.
void MprisPlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& message)
{
    if (const auto failure = service_->openUri(uri))
        service_->replyError(message, failure->first, failure->second);
}
