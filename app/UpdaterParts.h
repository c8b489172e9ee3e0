#pragma once

#include "core/DesktopServices.h"
#include "updater/UpdateSettings.h"

#include <memory>

class MendView;
class UpdatePanelWindow;

// The update view with everything it works with: the network, the archive tool, the verifier
// with the built-in public key and the panel, which it owns, and the user's update settings and
// the desktop's services, which it does not.
class UpdaterParts {
public:
    UpdaterParts(const UpdateSettings& settings, Trash& trash, Browser& browser,
                 const Localizer& text);
    ~UpdaterParts();
    UpdaterParts(const UpdaterParts&) = delete;
    UpdaterParts& operator=(const UpdaterParts&) = delete;

    MendView& view();
    UpdatePanelWindow& panel();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
