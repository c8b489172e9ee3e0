#include "app/Interface.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <QUrl>

namespace {
// Paths and file URIs that the desktop passes on the command line.
QStringList documentsFromArguments(const QStringList& arguments)
{
    QStringList paths;
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        if (url.isLocalFile())
            paths << url.toLocalFile();
        else if (!argument.startsWith(u'-'))
            paths << QFileInfo(argument).absoluteFilePath();
    }
    return paths;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(PLATTERLY_NAME));
    QApplication::setApplicationVersion(QStringLiteral(PLATTERLY_VERSION));
    QApplication::setOrganizationName(QStringLiteral(PLATTERLY_NAME));
    QApplication::setDesktopFileName(QStringLiteral(PLATTERLY_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/platterly.svg")));
    QApplication::setQuitOnLastWindowClosed(
        AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    Interface ui;
    ui.show();
    for (const QString& path : documentsFromArguments(app.arguments().mid(1)))
        ui.delegate().openFile(path);
    return app.exec();
}
