#pragma once

#include "linux/FreedesktopTrash.h"
#include "linux/InfoZipUnpacker.h"
#include "linux/ProcessWebFetcher.h"
#include "support/FakeDesktop.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"
#include "tools/BundleSigner.h"
#include "tools/QtNetworkFetcher.h"
#include "updater/MendView.h"
#include "updater/SignedBundleVerifier.h"

#include <QStringList>
#include <memory>

inline const char* const testAppId = "org.platterly.Test";

// What the update panel says once the installer is done.
namespace InstallerTexts {
inline const QString done = QStringLiteral("Done. New Version Will Run in The Next Launch.");
inline const QString error = QStringLiteral("Error. Try later.");
inline const QString couldNotMove =
    QStringLiteral("Could not move the app from Downloads Folder. Move manually.");
} // namespace InstallerTexts

// Records what the update view does to its panel.
class FakePanel : public UpdatePanel {
public:
    void makeKeyAndOrderFront() override { ++fronted; }
    void setMessage(const QString& text) override { messages << text; }
    void startSpinning() override { spinning = true, ++spinStarts; }
    void stopSpinning() override { spinning = false; }
    void hideInstallButton() override { pushHidden = true; }

    int fronted = 0;
    QStringList messages;
    bool spinning = false;
    int spinStarts = 0;
    bool pushHidden = false;
};

// Where transfers run: Qt's network access in this process, or the helper executable the
// player uses (which runs the same network access in a child).
enum class Fetcher { InProcess, Helper };
inline constexpr Fetcher bothFetchers[] = {Fetcher::InProcess, Fetcher::Helper};

inline const char* fetcherName(Fetcher kind)
{
    return kind == Fetcher::InProcess ? "in process" : "in the helper";
}

inline std::unique_ptr<WebFetcher> makeFetcher(Fetcher kind)
{
    if (kind == Fetcher::InProcess)
        return std::make_unique<QtNetworkFetcher>();
    return std::make_unique<ProcessWebFetcher>(QStringList{QStringLiteral(PLATTERLY_FETCH_HELPER)});
}

// Everything an update view works with, real where the user meets it: a temporary home with
// its Downloads folder and Trash, a local HTTP server, the network (through the helper, as the
// player has it, unless told otherwise), unzip, the signature check with a throwaway key pair,
// and the player running from the bundle Applications/Platterly.app in the home.
struct UpdaterRig {
    explicit UpdaterRig(Fetcher kind = Fetcher::Helper) : fetcher(makeFetcher(kind)), web(*fetcher)
    {
        settings.server = server.base();
    }

    // A view of the application `name` at `version`, running on `system`.
    MendView& makeView(const QString& name = QStringLiteral("Platterly"),
                       const QString& version = QStringLiteral("1.0.0"), std::uint64_t system = 601)
    {
        view.reset(); // the old view first: it refers to the old verifier
        verifier = std::make_unique<SignedBundleVerifier>(keys.publicKey, testAppId, version);
        view = std::make_unique<MendView>(
            BundleInfo{name, version, runningFrom}, system,
            MendView::Services{settings, panel, web, unpacker, *verifier, trash, browser, text});
        return *view;
    }

    TempHome home;
    // The bundle the player runs from; none for a player installed some other way.
    std::optional<QString> runningFrom = home.file(QStringLiteral("Applications/Platterly.app"));
    LocalHttpServer server;
    UpdateSettings settings;
    signer::KeyPair keys = signer::makeKeyPair();
    FakePanel panel;
    std::unique_ptr<WebFetcher> fetcher;
    WebFetcher& web;
    InfoZipUnpacker unpacker;
    FreedesktopTrash trash;
    FakeBrowser browser;
    FakeLocalizer text;
    std::unique_ptr<SignedBundleVerifier> verifier;
    std::unique_ptr<MendView> view;
};
