/*
 * Stands in for four D-Bus services that keep a machine awake, noting each request in an
 * InhibitLog. The portal gives out a request object whose Close counts as the release, two
 * services give out numeric cookies, and the last gives out a pipe descriptor. For that one no
 * call marks a release, so hungUp has to be run before its log shows any.
 */
#include "support/FakeInhibitServices.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

QDBusObjectPath FakePortal::Inhibit(const QString&, uint flags, const QVariantMap& options)
{
    ++log.takes;
    log.flags = flags;
    log.reason = options.value(QStringLiteral("reason")).toString();
    // The caller's unique name becomes a path element: ":1.42" turns into "1_42". With the
    // caller's own token added, the caller can work out the handle before the reply arrives.
    const QString sender = message().service().mid(1).replace(u'.', u'_');
    const QString handle =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
            .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    handles << handle;
    if (answer == Answer::Fail) {
        // A refused request holds no lock, so the count is taken back, though its handle stays
        // listed.
        --log.takes;
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no backend"));
        return {};
    }
    requests_.push_back(std::make_unique<FakePortalRequest>(log));
    // Exported before any reply goes out, so that Close finds the object even while the answer is
    // delayed.
    bus_.connection().registerObject(handle, requests_.back().get(),
                                     QDBusConnection::ExportAllSlots);
    if (answer == Answer::Delay) {
        // Qt now sends no reply of its own and ignores the value returned below; answerDelayed
        // replies later from the stored message.
        setDelayedReply(true);
        delayed_.append({message(), handle});
    }
    return QDBusObjectPath(handle);
}

void FakePortal::answerDelayed()
{
    for (const auto& [call, handle] : std::as_const(delayed_))
        bus_.connection().send(call.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
    delayed_.clear();
}

void FakePortal::refuseLast()
{
    QDBusMessage response =
        QDBusMessage::createSignal(handles.last(), QStringLiteral("org.freedesktop.portal.Request"),
                                   QStringLiteral("Response"));
    response << 2u << QVariantMap();
    bus_.connection().send(response);
    ++log.releases; // the portal dropped it itself
}

uint FakePowerManagement::Inhibit(const QString& application, const QString& reason)
{
    ++log.takes;
    log.application = application;
    log.reason = reason;
    // The first take gives 41, the second 42, so cookies differ from each other and are never
    // zero.
    return lastCookie = 40u + uint(log.takes);
}

void FakePowerManagement::UnInhibit(uint cookie)
{
    ++log.releases;
    released << cookie;
}

uint FakeGnomeSession::Inhibit(const QString& appId, uint, const QString& reason, uint flags)
{
    ++log.takes;
    log.application = appId;
    log.reason = reason;
    log.flags = flags;
    return lastCookie = 70u + uint(log.takes);
}

void FakeGnomeSession::Uninhibit(uint cookie)
{
    ++log.releases;
    released << cookie;
}

FakeLogind::~FakeLogind()
{
    for (int fd : std::as_const(readEnds_))
        ::close(fd);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& w, const QString& who,
                                            const QString& why, const QString& m)
{
    ++log.takes;
    what = w;
    log.application = who;
    log.reason = why;
    mode = m;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    readEnds_ << ends[0];
    // The class duplicates the descriptor, so the original must be closed or the read end would
    // never see a hang-up.
    QDBusUnixFileDescriptor writeEnd(ends[1]); // a copy of its own
    ::close(ends[1]);
    return writeEnd;
}

int FakeLogind::hungUp()
{
    int count = 0;
    for (int fd : std::as_const(readEnds_)) {
        // No events are asked for because poll reports POLLHUP regardless; the zero timeout keeps
        // it from blocking.
        pollfd p{fd, 0, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP))
            ++count;
    }
    // Assigned rather than added, since closed pipes stay in the list and are counted again on
    // each call.
    log.releases = count;
    return count;
}
