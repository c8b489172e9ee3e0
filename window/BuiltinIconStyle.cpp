/*
 * Replaces a few standard icons with pictures from Qt's own resources and leaves the rest to the
 * base style. standardIcon only picks a file stem and wraps it in an icon engine; the engine finds
 * and decodes the files at the first request that needs them. From then on its drawing and size
 * queries go to one ordinary QIcon holding every size found.
 */
#include "window/BuiltinIconStyle.h"

#include "core/ImageCoding.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>
#include <QPointer>
#include <QStyleOption>
#include <optional>

namespace {
const QString Folder = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");

// The files of every size of one picture among Qt's own.
QStringList builtinFiles(const QString& stem)
{
    QStringList files;
    const QString prefix = stem + u'-';
    const QStringList names = QDir(Folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // "toolbar-ext-h-16.png" and not "toolbar-ext-h-rtl-16.png".
        if (!name.startsWith(prefix) || !name.endsWith(u".png"))
            continue;
        bool number = false;
        // What stands between the prefix and ".png" must be a number. For the stem
        // "toolbar-ext-h", the name "toolbar-ext-h-16.png" leaves "16" and is kept, while the
        // right-to-left file leaves "rtl-16" and is skipped.
        name.sliced(prefix.size()).chopped(4).toInt(&number);
        if (number)
            files << Folder + name;
    }
    return files;
}

// Reads the pictures when the icon is first drawn, which most never are: the menu bar's
// overflow button shows only in a narrow window. A Qt without them has the base style's.
class BuiltinIconEngine final : public QIconEngine {
public:
    BuiltinIconEngine(QString stem, QStyle* base, QStyle::StandardPixmap which)
        : stem_(std::move(stem)), base_(base), which_(which)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asking must not read the pictures.
    bool isNull() override { return false; }
    // A copy takes along pictures already read; one made earlier reads them for itself when
    // needed.
    QIconEngine* clone() const override { return new BuiltinIconEngine(*this); }
    QString key() const override { return QStringLiteral("BuiltinIconEngine"); }

private:
    // The one way to the pictures; the methods that draw or measure must go through it so that
    // they are loaded first.
    const QIcon& icon()
    {
        // The optional marks whether loading was tried, which an empty QIcon could not show. A
        // search that finds nothing is therefore not repeated at each paint.
        if (!icon_) {
            icon_.emplace();
            for (const QString& file : builtinFiles(stem_)) {
                const QImage image = readImageFile(file, "png");
                if (!image.isNull())
                    icon_->addPixmap(QPixmap::fromImage(image));
            }
            // Reached when no file was found or none could be decoded.
            if (icon_->isNull() && base_)
                icon_ = base_->standardIcon(which_);
        }
        return *icon_;
    }

    QString stem_;
    // An icon can outlive the style that made it. QPointer turns null when the base style is
    // destroyed, and the fallback is then left out.
    QPointer<QStyle> base_;
    QStyle::StandardPixmap which_;
    std::optional<QIcon> icon_;
};

// The most specific source wins: the option being drawn, then the widget, then the application.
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
    // Stays empty for any icon not replaced here, which sends the request to the base style below.
    QString stem;
    switch (which) {
    case SP_ToolBarHorizontalExtensionButton:
        stem = rightToLeft(option, widget) ? QStringLiteral("toolbar-ext-h-rtl")
                                           : QStringLiteral("toolbar-ext-h");
        break;
    case SP_ToolBarVerticalExtensionButton:
        stem = QStringLiteral("toolbar-ext-v");
        break;
    case SP_FileIcon:
        // An icon theme has the desktop's own file icon.
        if (QIcon::themeName().isEmpty())
            stem = QStringLiteral("file");
        break;
    default:
        break;
    }
    if (stem.isEmpty())
        return QProxyStyle::standardIcon(which, option, widget);
    // QIcon takes ownership of the engine.
    return QIcon(new BuiltinIconEngine(stem, baseStyle(), which));
}
