#include "app/AllocatorArenas.h"
#include "app/Interface.h"
#include "app/ReleaseIdentity.h"
#include "core/NativePath.h"
#include "linux/FileUri.h"
#include "linux/FontWarmUp.h"
#include "linux/SingleInstance.h"
#include "window/BuiltinIconStyle.h"
#include "window/CoverWindow.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {
QtMessageHandler qtMessages = nullptr;

// Told to use no GL buffer integration, Qt's Wayland platform says it could not load one
// called "none" and lists those it has: that is what it was asked for, not a fault to report.
void dropNoGlNotice(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && std::strcmp(context.category, "qt.qpa.wayland") == 0 &&
        (text.startsWith(QLatin1String("Failed to load client buffer integration")) ||
         text.startsWith(QLatin1String("Available client buffer integrations"))))
        return;
    qtMessages(type, context, text);
}

// Paths and file URIs that the desktop passes on the command line, from their bytes: Qt's own
// list of arguments decodes them as text and loses the bytes of names that are not UTF-8.
QStringList documentsFromArguments(int argc, char* argv[])
{
    QStringList paths;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("file:")) {
            const QString path = pathOfFileUri(argument);
            if (!path.isEmpty())
                paths << path;
        } else if (!argument.isEmpty() && !argument.startsWith('-')) {
            QString path = pathFromNative(argument);
            if (!path.startsWith(u'/')) {
                const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0),
                                                                      &std::free);
                if (!cwd)
                    continue;
                path = pathFromNative(QByteArray(cwd.get())) + u'/' + path;
            }
            paths << QDir::cleanPath(path);
        }
    }
    return paths;
}
} // namespace

int main(int argc, char* argv[])
{
    // Answered before anything starts: no display, session bus or sound server is needed.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", PLATTERLY_NAME, releaseIdentity().version);
        return 0;
    }
    limitAllocatorArenas();
    // Nothing here draws with OpenGL: without the GL integration the X11 start loads no GL
    // libraries and opens no Xlib display, and the Wayland one initialises no EGL (a third of
    // its time to the first frame); windows draw into shared memory. The user's own choice
    // stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION")) {
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
        qtMessages = qInstallMessageHandler(dropNoGlNotice);
    }
    FontWarmUp fonts;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(PLATTERLY_NAME));
    QApplication::setApplicationVersion(QString::fromLatin1(releaseIdentity().version));
    QApplication::setOrganizationName(QStringLiteral(PLATTERLY_NAME));
    QApplication::setDesktopFileName(QStringLiteral(PLATTERLY_APP_ID));
    QApplication::setStyle(new BuiltinIconStyle(QApplication::style()->name()));
    QApplication::setQuitOnLastWindowClosed(
        AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    // The user's language, where we have it; Qt's own dialogs follow too.
    QTranslator qtText, ownText;
    if (qtText.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtText);
    if (ownText.load(QLocale(), QStringLiteral("platterly"), QStringLiteral("_"),
                     QStringLiteral(":/i18n")))
        QApplication::installTranslator(&ownText);

    // One player per session: a running one takes the documents, and this process ends.
    const QStringList documents = documentsFromArguments(argc, argv);
    SingleInstance instance(QStringLiteral(PLATTERLY_APP_ID));
    if (instance.handOver(documents))
        return 0;

    fonts.wait();
    Interface ui;
    instance.activate = [&ui] {
        ui.window().show();
        ui.window().raise();
        ui.window().activateWindow();
    };
    instance.openFile = [&ui](const QString& path) { ui.openFile(path); };
    // Launch benchmarks time the start to a shown window with its album ("shown"), and to the
    // audio engine loaded behind it ("ready"), where the player quits.
    const bool timed = qEnvironmentVariableIsSet("PLATTERLY_QUIT_WHEN_SHOWN");
    if (timed) {
        ui.whenAudioLoaded([] {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    ui.show();
    if (documents.isEmpty())
        ui.reopen();
    for (const QString& path : documents)
        ui.openFile(path);
    if (timed) {
        QTimer::singleShot(0, &app, [] {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
        });
    }
    return app.exec();
}
