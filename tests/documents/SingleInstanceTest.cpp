/*
 * Launches real player processes on a private session bus and checks that a second launch hands
 * its document to the first and exits. The test can't look inside a process, so it watches the
 * recent list under its home: a document counts as opened once its URI appears there. The launches
 * have to follow one another, each waiting for the last to be seen open, finished or killed.
 */
#include "linux/FileUri.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {
struct TwoPlayers : ::testing::Test {
    TempHome home;
    PrivateBus bus; // a session bus of the test's own, so the players meet nobody else's
    // Held by pointer so that the references start() returns stay valid when the vector grows.
    std::vector<std::unique_ptr<QProcess>> players;

    ~TwoPlayers() override
    {
        // The destructor body runs before the members are destroyed, so the players are ended
        // while bus and home still exist.
        for (auto& player : players) {
            player->kill();
            player->waitForFinished(5000);
        }
    }

    QString document(const QString& name)
    {
        const QString path = home.file(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>"
            "<key>path</key><string>/music/a.mp3</string></dict></array></plist>\n");
        return path;
    }

    QProcess& start(const QString& document)
    {
        auto player = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // Lets the player run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        player->setProcessEnvironment(env);
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player->start(QStringLiteral(PLATTERLY_BINARY), {document});
        EXPECT_TRUE(player->waitForStarted(5000));
        players.push_back(std::move(player));
        return *players.back();
    }

    // The running player enters each document it opened in the recent list.
    bool opened(const QString& document, int ms = 15000)
    {
        const QByteArray uri = fileUri(document);
        QFile list(home.file(QStringLiteral(".local/share/recently-used.xbel")));
        // The file is opened anew in each round, since it may not exist yet or may have been
        // replaced by a new one in the meantime.
        for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(50)) {
            if (list.open(QIODevice::ReadOnly)) {
                const bool found = list.readAll().contains(uri);
                list.close();
                if (found)
                    return true;
            }
        }
        return false;
    }
};
} // namespace

TEST_F(TwoPlayers, SecondLaunchHandsItsDocumentToTheRunningOne)
{
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    const QString first = document(QStringLiteral("first.album"));
    const QString second = document(QStringLiteral("second album.album"));

    QProcess& a = start(first);
    // The first player has to be up before the second starts, or it would not be settled which of
    // them is the running one.
    ASSERT_TRUE(opened(first)) << "the first player did not open its document";

    QProcess& b = start(second);
    ASSERT_TRUE(b.waitForFinished(10000)) << "the second player did not exit";
    EXPECT_EQ(b.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(b.exitCode(), 0);
    EXPECT_TRUE(opened(second)) << "the running player did not receive the document";
    EXPECT_EQ(a.state(), QProcess::Running);

    // After a crash the name is free again: the next launch runs by itself.
    ::kill(pid_t(a.processId()), SIGKILL);
    // Waits until the process is gone. Its bus connection ends with it, and that gives up the name
    // before the third launch.
    a.waitForFinished(5000);
    const QString third = document(QStringLiteral("third.album"));
    QProcess& c = start(third);
    EXPECT_TRUE(opened(third));
    // waitForFinished returns false when the time runs out, so this passes if the player is still
    // alive after half a second.
    EXPECT_FALSE(c.waitForFinished(500)) << "the new player should keep running";
}
