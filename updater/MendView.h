#pragma once

#include "core/DesktopServices.h"
#include "core/InterfaceThread.h"
#include "updater/UpdateServices.h"
#include "updater/UpdateSettings.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QTemporaryDir;
class QThread;

// What the running application says about itself.
struct BundleInfo {
    std::optional<QString> name;         // the bundle name, "Platterly"
    std::optional<QString> shortVersion; // digits and dots, "1.2.3"
    // The application bundle this process was started from; none when it runs from elsewhere
    // (installed among the system's folders, or from its build), and then updates come the way
    // it was installed.
    std::optional<QString> location{};
};

// The update panel's view: at start-up it asks the update server whether a newer version
// for this system exists and, if so, brings the update panel forward; the panel's install
// action then downloads, unpacks, verifies and installs that version in place of the bundle
// the player runs from, and its release-notes action opens the notes in the browser. A player
// that does not run from a bundle is told of a new version but installs nothing: what would
// be installed is not what it launches. The server must be https://, or http:// on loopback.
//
// Interface thread only. Nothing waits on the network: the check and the installation run
// in steps as their transfers, the archive tool and the file work complete.
class MendView : public QObject {
    Q_OBJECT
public:
    // Not owned; each must outlive the view.
    struct Services {
        const UpdateSettings& settings;
        UpdatePanel& panel;
        WebFetcher& web;
        Unpacker& unpacker;
        const BundleVerifier& verifier;
        Trash& trash;
        Browser& browser;
        const Localizer& text;
    };

    // The update server without a setting of the user's.
    static const QString defaultServer;

    // system: the running system's number (major x 100 + minor).
    MendView(BundleInfo bundle, std::uint64_t system, Services services, QObject* parent = nullptr);
    ~MendView() override;

    void awakeFromNib() { VQVers(); }
    // The update check; returns at once, checkFinished() follows.
    void VQVers();
    // The parsed update feed, or none.
    void load(std::function<void(std::optional<QJsonValue> feed)> completion);
    std::optional<QString> apps() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return bundle_.name;
    }
    QString flat() const;
    static std::optional<QString> pullFrom(const QString& remove,
                                           const std::optional<QString>& source);
    // The user's Downloads folder, ending in "/".
    QString down() const;

    // The install action; once per run. installFinished() follows.
    void QXUPSave(const void* sender);
    // The release-notes action.
    void revs(const void* sender);

    QString baseUrl() const;
    // The Applications-folder setting, a leading "~" expanded; none when not set.
    std::optional<QString> applicationsFolder() const;
    // The bundle an installation replaces: the one named after the application in the
    // Applications folder when that is set, else the one this process runs from. None when
    // the process does not run from a bundle, whatever the setting.
    std::optional<QString> installedApplication() const;
    void setFeedTimeout(std::chrono::milliseconds timeout)
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        feedTimeout_ = timeout;
    }

Q_SIGNALS:
    void checkFinished();
    void installFinished();

private:
    void unpack(bool downloaded);
    void verify();
    void replace(bool verified);
    void moveIntoPlace();
    void moved(bool ok);
    void keepInDownloads();
    void setMessage(const char* english);
    void finishInstall();

    BundleInfo bundle_;
    std::uint64_t system_;
    Services services_;
    std::chrono::milliseconds feedTimeout_{std::chrono::seconds(10)};
    bool installStarted_ = false;
    // One installation attempt: the archive, the private unpacking folder, the candidate.
    QString archive_;
    std::unique_ptr<QTemporaryDir> unpacked_;
    QString candidate_;
    QString installed_;
    QPointer<QThread> worker_;
};
