#pragma once

#include "core/DesktopServices.h"

#include <memory>

class MendView;
class UpdatePanelWindow;

// The update view with everything it works with: the application's settings, the network,
// the archive tool, the verifier with the built-in public key and the panel. Owns them.
class UpdaterParts {
public:
    UpdaterParts(Trash& trash, Browser& browser, const Localizer& text);
    ~UpdaterParts();
    UpdaterParts(const UpdaterParts&) = delete;
    UpdaterParts& operator=(const UpdaterParts&) = delete;

    MendView& view();
    UpdatePanelWindow& panel();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
