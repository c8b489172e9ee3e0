#include "linux/ThemeFileIcons.h"

#include <QFileIconProvider>
#include <QIcon>
#include <QMimeDatabase>

void ThemeFileIcons::setIcon(const QImage& image, const QString& path)
{
    Q_UNUSED(image);
    Q_UNUSED(path);
}

QImage ThemeFileIcons::iconForFile(const QString& path) const
{
    // QFileIconProvider knows MIME-type icons only under a desktop platform theme; ask the
    // icon theme directly first.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const QIcon icon = QIcon::fromTheme(
        type.iconName(),
        QIcon::fromTheme(type.genericIconName(), QFileIconProvider().icon(QFileInfo(path))));
    return icon.pixmap(QSize(128, 128)).toImage();
}
