// The media controls as the running player publishes them: the window, the cover view and
// the quit check behind them are the real ones.
#include "MprisClient.h"
#include "app/Interface.h"
#include "core/AlbumList.h"
#include "linux/MprisService.h"
#include "support/TempHome.h"
#include "window/CoverImageView.h"
#include "window/CoverWindow.h"
#include "window/TuneView.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// A private runtime folder (owner only) for the cover file, for the life of a test.
class TempRuntimeDir {
public:
    TempRuntimeDir() : saved_(qgetenv("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    }
    ~TempRuntimeDir()
    {
        if (saved_.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved_);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
};

// The name this process took: test processes running side by side share the session bus.
QString ourName()
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString instance = MprisService::BaseName +
                             QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (bus->isServiceRegistered(instance).value())
        return instance;
    if (bus->servicePid(MprisService::BaseName).value() == uint(QCoreApplication::applicationPid()))
        return MprisService::BaseName;
    return {};
}

template <typename Condition> bool waitFor(Condition condition)
{
    const QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}
} // namespace

TEST(MprisInterface, CoverRaiseAndQuitReachTheRealWindow)
{
    TempHome home;
    TempRuntimeDir runtime;
    Interface ui;
    ui.show();
    // Published once the window is up.
    QString name;
    waitFor([&] { return !(name = ourName()).isEmpty(); });
    ASSERT_FALSE(name.isEmpty()) << "needs a session bus";
    const QString client = QStringLiteral("mpris-interface-client");
    {
        MprisClient mpris(QDBusConnection::connectToBus(QDBusConnection::SessionBus, client), name);
        EXPECT_EQ(mpris.get(QStringLiteral("PlaybackStatus")).toString(),
                  QStringLiteral("Stopped"));

        // The cover follows the cover view; the drop hint is no cover.
        ui.bank().addObject(makeTrackRecord(QStringLiteral("/music/a.mp3"), {}, {}, {}));
        QImage cover(300, 300, QImage::Format_RGB32);
        cover.fill(qRgb(30, 60, 90));
        ui.tuneView().pics().setImage(cover);
        QString art;
        EXPECT_TRUE(waitFor([&] {
            art = mpris.metadata().value(QStringLiteral("mpris:artUrl")).toString();
            return !art.isEmpty();
        }));
        EXPECT_EQ(QImage(QUrl(art).toLocalFile()).pixel(10, 10), qRgb(30, 60, 90));
        EXPECT_TRUE(art.startsWith(QUrl::fromLocalFile(runtime.path()).toString()));
        ui.tuneView().pics().setImageNamed(QStringLiteral("drop"));
        EXPECT_TRUE(waitFor([&] { return !QFile::exists(QUrl(art).toLocalFile()); }));

        ui.window().hide();
        mpris.call(QStringLiteral("Raise"), {}, true);
        EXPECT_TRUE(waitFor([&] { return ui.window().isVisible(); }));

        // Quit with unsaved edits asks first, as the menu's Quit does.
        ui.window().setDocumentEdited(true);
        mpris.call(QStringLiteral("Quit"), {}, true);
        QMessageBox* alert = nullptr;
        EXPECT_TRUE(waitFor([&] {
            alert = ui.window().findChild<QMessageBox*>();
            return alert && alert->isVisible();
        }));
        if (alert) {
            EXPECT_EQ(alert->text(), QStringLiteral("Edited Data Exists"));
            alert->reject();
        }
    }
    QDBusConnection::disconnectFromBus(client);
}
