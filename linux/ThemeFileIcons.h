#pragma once

#include "core/DesktopServices.h"

#include <QString>

// Custom file icons on the Linux desktop, which has no such thing as one: the icon is kept
// three ways, so that it stays with the file and file managers show it.
//  1. an extended attribute on the file (user.platterly.cover, a small JPEG), which moves and
//     "cp -a" keep; skipped where the file system has none or no room;
//  2. a full-resolution copy in our own store, ~/.local/share/platterly/covers/<md5(uri)>.png;
//  3. freedesktop thumbnails (normal, large, x-large and xx-large), which file managers show.
// Reading takes the sharpest that belongs to the file as it is now: the full copy, then the
// thumbnails from the largest down (both stamped with the file's URI and modification time,
// and taken only while these match), then the attribute. A file moved or copied elsewhere
// keeps only its attribute, and so comes back at 128 pixels.
class ThemeFileIcons : public FileIcons {
public:
    // Icons are read no larger than coverSide on a side (0: as they were kept).
    explicit ThemeFileIcons(int coverSide = 0) : coverSide_(coverSide) {}

    void setIcon(const QImage& image, const QString& path) override;
    QImage customIcon(const QString& path) const override;

    static constexpr const char* Attribute = "user.platterly.cover";
    static constexpr int AttributeLimit = 3584; // bytes; ext4 keeps ~4000 for all together
    static constexpr int AttributeSize = 128;   // pixels, the longer side

    // Where the full copy of a file's icon is kept.
    static QString storedCoverPath(const QString& path);
    // The thumbnail of a file in the given size folder ("normal", "large", "x-large",
    // "xx-large").
    static QString thumbnailPath(const QString& path, const QString& size);

private:
    int coverSide_;
};
