#pragma once

#include <QProxyStyle>

// The application style with the few standard icons that the window asks for at launch (the
// menu bar's overflow button; the plain file icon, which a document without a cover shows)
// made from Qt's own pictures read as PNG, when first drawn. Qt's way to them looks each file's
// format up by loading every image format plugin, well over a megabyte resident for the whole
// run.
class BuiltinIconStyle final : public QProxyStyle {
public:
    // The style of that name (the one the application would use) is the base.
    explicit BuiltinIconStyle(const QString& base);

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
