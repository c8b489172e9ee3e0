/*
 * Turns an image name into a resource path and draws the SVG found there at the requested size.
 */
#include "resources/Images.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

QString applicationImagePath(const QString& name)
{
    return QStringLiteral(":/images/%1.svg").arg(name);
}

QImage renderApplicationImage(const QString& name, QSize size)
{
    const QString path = applicationImagePath(name);
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show wherever the artwork paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}
