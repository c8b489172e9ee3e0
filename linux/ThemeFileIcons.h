#pragma once

#include "app/DesktopServices.h"

// File icons from the icon theme, by the file's MIME type.
class ThemeFileIcons : public FileIcons {
public:
    void setIcon(const QImage& image, const QString& path) override;
    QImage iconForFile(const QString& path) const override;
};
