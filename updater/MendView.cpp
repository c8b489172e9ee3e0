/*
 * Carries an update from the check to the installed bundle as a chain of callbacks on the
 * interface thread. The check fetches the feed and raises the panel when the feed offers a newer
 * version. The install action downloads an archive, unpacks it into a private folder, has the
 * result verified on a worker thread, recycles the installed copy and moves the new one into its
 * place. The paths of the attempt are kept in members, each set before the step that reads it.
 * Once the spinner runs, each branch ends in finishInstall() as long as the view lives.
 */
#include "updater/MendView.h"

#include "core/InterfaceThread.h"
#include "updater/BundleMove.h"
#include "updater/RunAside.h"
#include "updater/UpdateNumbers.h"
#include "updater/UpdateServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The feed is a few lines; an archive holds one application.
constexpr qint64 maxFeedBytes = 1 << 20;
constexpr qint64 maxArchiveBytes = qint64(1) << 30;
constexpr std::chrono::minutes archiveTimeout{15};

// A player not started from a bundle: what it would install is not what it launches.
const char* const notFromBundle = QT_TRANSLATE_NOOP(
    "Platterly", "A new version of Platterly is out. It comes the way this copy was installed: "
                 "through your system's software updates, or by building and installing the new "
                 "release.");

// lstat looks at the link itself, so a dangling link counts as existing and keepInDownloads()
// clears it away too. A path that cannot be examined counts as absent.
bool exists(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

const QString MendView::defaultServer = QStringLiteral("https://updates.platterly.org/");

MendView::MendView(BundleInfo bundle, std::uint64_t system, Services services, QObject* parent)
    : QObject(parent), bundle_(std::move(bundle)), system_(system), services_(services)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
}

// worker_ is a QPointer and turns null once the finished thread is deleted, so this waits only for
// a thread that still exists. The wait blocks the interface thread until the file work ends.
MendView::~MendView()
{
    // The file work refers to the verifier and the private folder: let it end first.
    if (worker_)
        worker_->wait();
}

void MendView::VQVers()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // With the check off the signal comes before this call returns, so a listener has to be
    // connected beforehand.
    if (services_.settings.checkOff) {
        Q_EMIT checkFinished();
        return;
    }
    // "1.2.3" becomes "123" and then 123. Without a version text the number is 0, so any positive
    // version in the feed counts as newer.
    const std::int64_t installed =
        update::versionNumber(pullFrom(QStringLiteral("."), bundle_.shortVersion));
    QPointer<MendView> self(this);
    load([self, installed](std::optional<QJsonValue> feed) {
        if (!self)
            return;
        // A failed fetch and a feed without an update look the same here: the panel stays as it is
        // and checkFinished() follows.
        if (feed && update::offersUpdate(*feed, self->apps(), installed, self->system_)) {
            if (!self->installedApplication()) {
                self->services_.panel.hideInstallButton();
                self->setMessage(notFromBundle);
            }
            self->services_.panel.makeKeyAndOrderFront();
        }
        Q_EMIT self->checkFinished();
    });
}

void MendView::load(std::function<void(std::optional<QJsonValue>)> completion)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // On a server that is not allowed, the completion runs before load() returns; after a fetch it
    // runs later. A caller has to cope with both.
    const QUrl url(baseUrl() + QStringLiteral("xapp.json"));
    if (!update::isAllowedServer(url))
        return completion(std::nullopt);
    // The callback holds the completion but not the view, so the view may go during the transfer;
    // VQVers() guards its own completion with a QPointer.
    services_.web.fetch(url, FetchLimits{maxFeedBytes, feedTimeout_},
                        [completion](std::optional<QByteArray> body) {
                            if (!body)
                                return completion(std::nullopt);
                            // Malformed JSON gives a null document, which is neither array nor
                            // object and so ends as none.
                            const QJsonDocument document = QJsonDocument::fromJson(*body);
                            if (document.isArray())
                                return completion(QJsonValue(document.array()));
                            if (document.isObject())
                                return completion(QJsonValue(document.object()));
                            completion(std::nullopt);
                        });
}

// "Platterly" gives "platterly", the stem of both the archive's and the release-notes page's name.
// A missing name gives the flat form of an empty text, so callers check apps() themselves.
QString MendView::flat() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    return update::flatName(apps().value_or(QString()));
}

std::optional<QString> MendView::pullFrom(const QString& remove,
                                          const std::optional<QString>& source)
{
    return update::pullFrom(remove, source);
}

QString MendView::down() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + u'/';
}

QString MendView::baseUrl() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    return services_.settings.server.value_or(defaultServer);
}

std::optional<QString> MendView::applicationsFolder() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    QString folder = services_.settings.applicationsFolder;
    if (folder.isEmpty())
        return std::nullopt;
    // Only a lone "~" or a leading "~/" is expanded: with the home folder /home/ann, "~/Apps"
    // becomes "/home/ann/Apps", while "~ann/Apps" stays as written.
    if (folder == u'~' || folder.startsWith(QStringLiteral("~/")))
        folder.replace(0, 1, QDir::homePath());
    return folder;
}

std::optional<QString> MendView::installedApplication() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // This test comes before the setting is read, so a configured folder alone never makes an
    // installation possible.
    if (!bundle_.location)
        return std::nullopt;
    const std::optional<QString> folder = applicationsFolder();
    // The folder "/opt/apps/" and the name "Platterly" give "/opt/apps/Platterly.app"; cleanPath
    // removes the doubled slash.
    if (folder && apps())
        return QDir::cleanPath(*folder + u'/' + *apps() + QStringLiteral(".app"));
    return QDir::cleanPath(*bundle_.location);
}

void MendView::revs(const void*)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const QUrl page(baseUrl() + flat() + QStringLiteral(".html"));
    if (apps() && update::isAllowedServer(page))
        services_.browser.openUrl(page);
}

// The English text is the lookup key. Callers mark their literals with QT_TRANSLATE_NOOP so that
// the translation tools collect them, and the lookup happens here at run time.
void MendView::setMessage(const char* english)
{
    services_.panel.setMessage(services_.text.text(english));
}

void MendView::QXUPSave(const void*)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // No later step clears installStarted_, so a second click does nothing, even after a failed
    // attempt.
    if (installStarted_)
        return;
    installStarted_ = true;
    services_.panel.hideInstallButton();
    const std::optional<QString> installed = installedApplication();
    // The spinner has not started and there is no private folder yet, so this branch emits the
    // signal itself instead of going through finishInstall().
    if (!installed) {
        setMessage(notFromBundle);
        Q_EMIT installFinished();
        return;
    }
    services_.panel.startSpinning();

    const QString downloads = down();
    const QUrl url(baseUrl() + QStringLiteral("apps/") + flat() + QStringLiteral(".zip"));
    // The later steps dereference apps() unchecked and rely on this test.
    if (!apps() || !update::isAllowedServer(url) || !QDir().mkpath(downloads)) {
        setMessage(QT_TRANSLATE_NOOP("Platterly", "Error. Try later."));
        return finishInstall();
    }
    archive_ = QDir::cleanPath(downloads + u'/' + flat() + QStringLiteral(".zip"));
    // The target is fixed once here, so recycling, moving and putting back all act on the same
    // path.
    installed_ = *installed;
    QPointer<MendView> self(this);
    services_.web.download(url, archive_, FetchLimits{maxArchiveBytes, archiveTimeout},
                           [self](bool ok) {
                               if (self)
                                   self->unpack(ok);
                           });
}

void MendView::unpack(bool downloaded)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!downloaded) {
        setMessage(QT_TRANSLATE_NOOP("Platterly", "Error. Try later."));
        return finishInstall();
    }
    // A fresh private folder for each attempt: whatever an earlier archive left in the
    // Downloads folder (a link above all) cannot steer where this one is written.
    unpacked_ = std::make_unique<QTemporaryDir>(QFileInfo(archive_).absolutePath() +
                                                QStringLiteral("/.platterly-update-XXXXXX"));
    // Without a private folder the attempt ends like a rejected download, archive deleted.
    if (!unpacked_->isValid())
        return replace(false);
    // The bundle is expected at the top of the archive under the unflattened name, such as
    // "Platterly.app". The unpacker reports no success or failure; a missing or partial bundle is
    // caught by the verification.
    candidate_ = unpacked_->filePath(*apps() + QStringLiteral(".app"));
    QPointer<MendView> self(this);
    services_.unpacker.unzip(archive_, unpacked_->path(), [self] {
        if (self)
            self->verify();
    });
}

void MendView::verify()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const BundleVerifier& verifier = services_.verifier;
    // The work gets its own copy of the path and does not touch the view from the other thread.
    // The second lambda may use this without a QPointer, because runAside() ties it to the view as
    // context.
    worker_ = runAside(
        this, [&verifier, candidate = candidate_] { return verifier.verify(candidate); },
        [this](bool ok) { replace(ok); });
}

void MendView::replace(bool verified)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!verified) {
        // Nothing of a rejected download is kept.
        QFile::remove(archive_);
        setMessage(QT_TRANSLATE_NOOP("Platterly", "Error. Try later."));
        return finishInstall();
    }
    // The installed copy goes first, so that its place is free for the new one.
    QPointer<MendView> self(this);
    // The outcome of the recycling is not looked at; the result of the move that follows decides
    // how the attempt ends.
    services_.trash.recycle({installed_}, [self](bool) {
        if (self)
            self->moveIntoPlace();
    });
}

void MendView::moveIntoPlace()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The verifying thread has done its work by now, since its finished signal led here, so
    // worker_ can take the new thread for the destructor to wait on.
    worker_ = runAside(
        this, [from = candidate_, to = installed_] { return bundle::move(from, to); },
        [this](bool ok) { moved(ok); });
}

void MendView::moved(bool ok)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The archive is no longer needed whether or not the move worked. "__MACOSX" is the folder
    // that macOS archive tools add to zip files.
    services_.trash.recycle({archive_, QDir::cleanPath(down() + QStringLiteral("__MACOSX"))},
                            [](bool) {});
    setMessage(QT_TRANSLATE_NOOP("Platterly", "Done. New Version Will Run in The Next Launch."));
    // On failure the text set above is replaced by the one below, and finishInstall() is left to
    // keepInDownloads().
    if (ok)
        return finishInstall();
    setMessage(QT_TRANSLATE_NOOP("Platterly",
                                 "Could not move the app from Downloads Folder. Move manually."));
    // The installed copy is not left in the Trash with nothing in its place.
    services_.trash.putBack(installed_);
    keepInDownloads();
}

void MendView::keepInDownloads()
{
    // The verified copy waits in the Downloads folder for the user to move it; an earlier
    // copy there goes to the Trash first.
    const QString kept = QDir::cleanPath(down() + *apps() + QStringLiteral(".app"));
    // The private folder lies inside the Downloads folder, so a plain rename normally stays within
    // one file system. It has to come before finishInstall(), which deletes that folder and
    // anything still in it.
    auto keep = [this, kept] {
        ::rename(QFile::encodeName(candidate_).constData(), QFile::encodeName(kept).constData());
        finishInstall();
    };
    if (!exists(kept))
        return keep();
    // keep holds a bare this, so it may run only after self has been found alive.
    QPointer<MendView> self(this);
    services_.trash.recycle({kept}, [self, keep](bool) {
        if (self)
            keep();
    });
}

// After a successful move the bundle has already left the private folder, so only leftovers are
// deleted with it. The signal comes last, when the spinner is stopped and the folder is gone.
void MendView::finishInstall()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    services_.panel.stopSpinning();
    unpacked_.reset(); // the private folder goes, whatever the outcome
    Q_EMIT installFinished();
}
