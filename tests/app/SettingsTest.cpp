#include "app/Settings.h"

#include "support/TempHome.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace {
// The settings as a user writes them in Platterly.conf. A file of its own each time: Qt keeps
// what it read of a file until its time or size changes, and two rows can share both.
Settings readConf(const TempHome& home, const char* lines)
{
    static int files = 0;
    const QString path = home.file(QStringLiteral("Platterly-%1.conf").arg(++files));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("[General]\n") + lines);
    file.close();
    return Settings::read(QSettings(path, QSettings::IniFormat));
}

TEST(Settings, AnEmptyFileGivesTheDefaults)
{
    TempHome home;
    const Settings s = readConf(home, "");
    EXPECT_EQ(s.replayGain, GainMode::Album);
    EXPECT_TRUE(s.resume);
    EXPECT_EQ(s.volume, 1.0);
    EXPECT_EQ(s.repeat, Transport::Repeat::Off);
    EXPECT_FALSE(s.showLyrics);
    EXPECT_FALSE(s.update.checkOff);
    EXPECT_EQ(s.update.server, std::nullopt);
    EXPECT_TRUE(s.update.applicationsFolder.isEmpty());
}

TEST(Settings, AnyVQButZeroSwitchesTheCheckOff)
{
    TempHome home;
    const struct {
        const char* line;
        bool off;
    } rows[] = {{"VQ=1", true},  {"VQ=-1", true}, {"VQ=7", true},
                {"VQ=0", false}, {"VQ=", false},  {"VQ=never", false}};
    for (const auto& row : rows)
        EXPECT_EQ(readConf(home, row.line).update.checkOff, row.off) << row.line;
}

TEST(Settings, ValuesAsWritten)
{
    TempHome home;
    const Settings s = readConf(home, "ReplayGain=Track\n"
                                      "Resume=false\n"
                                      "Volume=0.25\n"
                                      "Repeat=album\n"
                                      "ShowLyrics=true\n"
                                      "UpdateServer=http://127.0.0.1:8000/\n"
                                      "ApplicationsFolder=~/Apps\n");
    EXPECT_EQ(s.replayGain, GainMode::Track);
    EXPECT_FALSE(s.resume);
    EXPECT_EQ(s.volume, 0.25);
    EXPECT_EQ(s.repeat, Transport::Repeat::Album);
    EXPECT_TRUE(s.showLyrics);
    EXPECT_EQ(s.update.server, QStringLiteral("http://127.0.0.1:8000/"));
    EXPECT_EQ(s.update.applicationsFolder, QStringLiteral("~/Apps"));
    EXPECT_EQ(readConf(home, "ReplayGain=off").replayGain, GainMode::Off);
    EXPECT_EQ(readConf(home, "Repeat=track").repeat, Transport::Repeat::Track);
    // Unlike the gain, repeating is taken only as the player writes it.
    EXPECT_EQ(readConf(home, "Repeat=Track").repeat, Transport::Repeat::Off);
    // A server set to nothing is no server, not the default one.
    EXPECT_EQ(readConf(home, "UpdateServer=").update.server, QString());
}
} // namespace
