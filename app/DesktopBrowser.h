#pragma once

#include "core/DesktopServices.h"

// Hands web addresses to the user's default browser (xdg-open or the portal).
class DesktopBrowser : public Browser {
public:
    void openUrl(const QUrl& url) override;
};
