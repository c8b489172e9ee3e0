/*
 * Builds the updater's working parts and wires them to one another. The view is handed the running
 * bundle, the system number and the other parts; the panel's two actions call back into the view.
 * One Parts object holds them, so they are made and destroyed together.
 */
#include "app/UpdaterParts.h"

#include "app/ReleaseIdentity.h"
#include "linux/InfoZipUnpacker.h"
#include "linux/ProcessWebFetcher.h"
#include "linux/RunningProgram.h"
#include "updater/BundleLocation.h"
#include "updater/Manifest.h"
#include "updater/MendView.h"
#include "updater/SignedBundleVerifier.h"
#include "updater/UpdateNumbers.h"
#include "updater/UpdatePanelWindow.h"

#include <QSysInfo>

namespace {
// Read once, at start-up: an installed update moves the running bundle to the Trash.
BundleInfo runningBundle()
{
    const QString program = runningProgramPath();
    // Without a program path there is no bundle location, but name and version are still filled
    // in.
    return {QStringLiteral(PLATTERLY_NAME), QString::fromLatin1(releaseIdentity().version),
            program.isEmpty() ? std::nullopt : bundle::containing(program)};
}
} // namespace

// The view is declared last because it is built from the members above it; destruction runs in
// reverse, so it goes first.
struct UpdaterParts::Parts {
    Parts(const UpdateSettings& settings, Trash& trash, Browser& browser, const Localizer& text)
        : verifier(manifest::fromHex(releaseIdentity().updatePublicKeyHex).value_or(std::string()),
                   PLATTERLY_APP_ID, QString::fromLatin1(releaseIdentity().version)),
          panel(text),
          view(runningBundle(), update::systemNumber(QSysInfo::kernelVersion()),
               MendView::Services{settings, panel, web, unpacker, verifier, trash, browser, text})
    {
        // Both lambdas keep this, so a Parts must stay at its address, as it does behind the
        // unique_ptr.
        panel.setActions([this] { view.QXUPSave(&panel); }, [this] { view.revs(&panel); });
    }

    ProcessWebFetcher web;
    InfoZipUnpacker unpacker;
    SignedBundleVerifier verifier;
    UpdatePanelWindow panel;
    MendView view;
};

UpdaterParts::UpdaterParts(const UpdateSettings& settings, Trash& trash, Browser& browser,
                           const Localizer& text)
    : parts_(std::make_unique<Parts>(settings, trash, browser, text))
{
}

// Defined where Parts is complete, which unique_ptr needs to delete it.
UpdaterParts::~UpdaterParts() = default;

MendView& UpdaterParts::view()
{
    return parts_->view;
}

UpdatePanelWindow& UpdaterParts::panel()
{
    return parts_->panel;
}
