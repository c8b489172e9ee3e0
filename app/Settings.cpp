/*
 * Translates between the stored settings and the Settings struct. Reading fills a whole struct,
 * with a fallback for each missing key; saving writes one key and leaves a struct read earlier as
 * it was. The two Repeat functions must stay each other's inverse, or a saved choice comes back as
 * off.
 */
#include "app/Settings.h"

#include <QSettings>

namespace {
const QString ReplayGainKey = QStringLiteral("ReplayGain");
const QString ResumeKey = QStringLiteral("Resume");
const QString VolumeKey = QStringLiteral("Volume");
const QString RepeatKey = QStringLiteral("Repeat");
const QString ShowLyricsKey = QStringLiteral("ShowLyrics");
const QString CheckOffKey = QStringLiteral("VQ");
const QString ServerKey = QStringLiteral("UpdateServer");
const QString ApplicationsKey = QStringLiteral("ApplicationsFolder");

// "album", "track" or "off" (the default, also for anything else), as written.
Transport::Repeat repeatFromText(const QString& text)
{
    if (text == u"album")
        return Transport::Repeat::Album;
    if (text == u"track")
        return Transport::Repeat::Track;
    return Transport::Repeat::Off;
}

QString repeatText(Transport::Repeat repeat)
{
    switch (repeat) {
    case Transport::Repeat::Album:
        return QStringLiteral("album");
    case Transport::Repeat::Track:
        return QStringLiteral("track");
    case Transport::Repeat::Off:
        break;
    }
    return QStringLiteral("off");
}
} // namespace

Settings Settings::read()
{
    // QSettings finds its file by the organization and application names, so main() must set both
    // before this runs.
    return read(QSettings());
}

Settings Settings::read(const QSettings& file)
{
    Settings settings;
    // A missing key arrives as empty text, so gainModeFromText picks the mode, not the member's
    // default.
    settings.replayGain = gainModeFromText(file.value(ReplayGainKey).toString().toStdString());
    settings.resume = file.value(ResumeKey, true).toBool();
    settings.volume = file.value(VolumeKey, 1.0).toDouble();
    settings.repeat = repeatFromText(file.value(RepeatKey).toString());
    settings.showLyrics = file.value(ShowLyricsKey, false).toBool();
    // A missing key, 0 or text that is not a number gives false; 1 or -1 gives true.
    settings.update.checkOff = file.value(CheckOffKey, 0).toInt() != 0;
    // The default server stands unless the key exists; a key with an empty value still replaces
    // it.
    if (file.contains(ServerKey))
        settings.update.server = file.value(ServerKey).toString();
    settings.update.applicationsFolder = file.value(ApplicationsKey).toString();
    return settings;
}

void Settings::saveVolume(double volume)
{
    QSettings().setValue(VolumeKey, volume);
}

void Settings::saveRepeat(Transport::Repeat repeat)
{
    QSettings().setValue(RepeatKey, repeatText(repeat));
}

void Settings::saveShowLyrics(bool show)
{
    QSettings().setValue(ShowLyricsKey, show);
}
