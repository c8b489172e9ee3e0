#include "window/BuiltinIconStyle.h"

#include "core/ImageCoding.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QStyleOption>

namespace {
// Every size of one picture among Qt's own; null when this Qt has none of that name.
QIcon builtinIcon(const QString& stem)
{
    const QDir folder(QStringLiteral(":/qt-project.org/styles/commonstyle/images"));
    QIcon icon;
    const QStringList sizes =
        folder.entryList({stem + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : sizes) {
        // "toolbar-ext-h-16.png" and not "toolbar-ext-h-rtl-16.png".
        const QString size = name.sliced(stem.size() + 1).chopped(4);
        bool number = false;
        size.toInt(&number);
        if (!number)
            continue;
        const QImage image = readImageFile(folder.filePath(name), "png");
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool rightToLeft(const QStyleOption* option, const QWidget* widget)
{
    if (option)
        return option->direction == Qt::RightToLeft;
    if (widget)
        return widget->layoutDirection() == Qt::RightToLeft;
    return QApplication::isRightToLeft();
}
} // namespace

BuiltinIconStyle::BuiltinIconStyle(const QString& base) : QProxyStyle(base) {}

QIcon BuiltinIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                     const QWidget* widget) const
{
    QIcon icon;
    switch (which) {
    case SP_ToolBarHorizontalExtensionButton:
        icon = builtinIcon(rightToLeft(option, widget) ? QStringLiteral("toolbar-ext-h-rtl")
                                                       : QStringLiteral("toolbar-ext-h"));
        break;
    case SP_ToolBarVerticalExtensionButton:
        icon = builtinIcon(QStringLiteral("toolbar-ext-v"));
        break;
    case SP_FileIcon:
        // An icon theme has the desktop's own file icon.
        if (QIcon::themeName().isEmpty())
            icon = builtinIcon(QStringLiteral("file"));
        break;
    default:
        break;
    }
    return icon.isNull() ? QProxyStyle::standardIcon(which, option, widget) : icon;
}
