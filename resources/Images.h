#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The application's own images ("drop", "album", "play", "pose", "fore", "rewd", "platterly"),
// vector artwork in the resources.
QString applicationImagePath(const QString& name);
// The image drawn at the given size; null when there is no image of that name.
QImage renderApplicationImage(const QString& name, QSize size);
