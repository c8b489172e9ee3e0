#pragma once

#include "LocalHttpServer.h"
#include "linux/FreedesktopTrash.h"
#include "linux/InfoZipUnpacker.h"
#include "linux/QtNetworkFetcher.h"
#include "support/FakeDesktop.h"
#include "support/TempHome.h"
#include "tools/BundleSigner.h"
#include "updater/MendView.h"
#include "updater/SignedBundleVerifier.h"

#include <QSettings>
#include <QStringList>
#include <memory>

inline const char* const testAppId = "org.platterly.Test";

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

// Everything an update view works with, real where the user meets it: a temporary home with
// its Downloads folder and Trash, a local HTTP server, Qt's network access, unzip, the
// signature check with a throwaway key pair, and an Applications folder in the home.
struct UpdaterRig {
    UpdaterRig() : settings(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        settings.setValue(MendView::serverKey, server.base());
        settings.setValue(MendView::applicationsKey, home.file(QStringLiteral("Applications")));
    }

    // A view of the application `name` at `version`, running on `system`.
    MendView& makeView(const QString& name = QStringLiteral("Platterly"),
                       const QString& version = QStringLiteral("1.0.0"), std::uint64_t system = 601)
    {
        view.reset(); // the old view first: it refers to the old verifier
        verifier = std::make_unique<SignedBundleVerifier>(keys.publicKey, testAppId, version);
        view = std::make_unique<MendView>(
            BundleInfo{name, version}, system,
            MendView::Services{settings, panel, web, unpacker, *verifier, trash, browser, text});
        return *view;
    }

    TempHome home;
    LocalHttpServer server;
    QSettings settings;
    signer::KeyPair keys = signer::makeKeyPair();
    FakePanel panel;
    QtNetworkFetcher web;
    InfoZipUnpacker unpacker;
    FreedesktopTrash trash;
    FakeBrowser browser;
    FakeLocalizer text;
    std::unique_ptr<SignedBundleVerifier> verifier;
    std::unique_ptr<MendView> view;
};
