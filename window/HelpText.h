#pragma once

#include <QList>
#include <QString>

class Localizer;

// One piece of the built-in help: its text (followed by two line feeds) and its font.
struct HelpPiece {
    QString text;
    bool bold = false;
    int pointSize = 12;
};

// The help, looked up in the user's language: the first heading bold at 14 points; every
// later text that ends with a full stop ("." or the ideographic "。") is a paragraph in
// regular 12-point type, any other a bold 12-point heading.
QList<HelpPiece> composeHelp(const Localizer& text);
