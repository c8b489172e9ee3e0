#pragma once

#include "core/DesktopServices.h"

// Qt's translation system: the installed translator for the user's locale, else the English.
class QtLocalizer : public Localizer {
public:
    QString text(const char* english) const override;
};
