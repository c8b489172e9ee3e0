/*
 * Looks the English up in the "Platterly" context, which catalogues must match.
 */
#include "app/QtLocalizer.h"

#include <QCoreApplication>

QString QtLocalizer::text(const char* english) const
{
    return QCoreApplication::translate("Platterly", english);
}
