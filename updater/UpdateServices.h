#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// The services the updater needs from the platform, each small so that the update check
// and the installer can run in tests against a local server, real archives and fakes.
// Unless said otherwise, calls are made and completions run on the interface thread, and
// a completion runs exactly once, never before the call has returned.

// The update panel's controls as the update view drives them.
class UpdatePanel {
public:
    virtual ~UpdatePanel() = default;
    // The panel becomes the key window, in front of the others.
    virtual void makeKeyAndOrderFront() = 0;
    // The status text.
    virtual void setMessage(const QString& text) = 0;
    // The busy indicator.
    virtual void startSpinning() = 0;
    virtual void stopSpinning() = 0;
    // The install button; nothing shows it again during the run.
    virtual void hideInstallButton() = 0;
};

// What a transfer may cost before it is given up.
struct FetchLimits {
    qint64 maxBytes = 0;                 // a larger body is a failure, and is not read whole
    std::chrono::milliseconds timeout{}; // for the whole transfer
};

// Reads web resources without blocking the interface thread. A failure is a missing
// connection, an answer other than 2xx, a time-out or a body over the limit.
class WebFetcher {
public:
    virtual ~WebFetcher() = default;
    // The body, or none on failure.
    virtual void fetch(const QUrl& url, const FetchLimits& limits,
                       std::function<void(std::optional<QByteArray> body)> completion) = 0;
    // Writes the body to `path`, atomically: on failure an earlier file there stays as it was.
    virtual void download(const QUrl& url, const QString& path, const FetchLimits& limits,
                          std::function<void(bool ok)> completion) = 0;
};

// Unpacks zip archives with the system's archive tool, as a child process.
class Unpacker {
public:
    virtual ~Unpacker() = default;
    // Extracts `archive` into `folder`, overwriting; the completion follows the tool's exit,
    // whatever its status (what came out is checked afterwards).
    virtual void unzip(const QString& archive, const QString& folder,
                       std::function<void()> completion) = 0;
};

// Decides whether an unpacked application bundle may replace the installed one. It stands in
// for the platform's code signature.
class BundleVerifier {
public:
    virtual ~BundleVerifier() = default;
    // True only for an authentic, complete bundle newer than the running version; on success
    // the bundle's files get the modes it was signed with. Touches files only, so it may run
    // off the interface thread; it blocks while it reads.
    virtual bool verify(const QString& bundlePath) const = 0;
};
