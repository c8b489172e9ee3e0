#include "audio/EngineModule.h"

#include "audio/EnginePlayerFactory.h"

#include <QSettings>
#include <cstring>

extern "C" __attribute__((visibility("default"))) AudioPlayerFactory*
platterly_audio_engine(const char* version)
{
    if (!version || std::strcmp(version, PLATTERLY_VERSION) != 0)
        return nullptr;
    // The user's choice of loudness gain, "album" (the default), "track" or "off".
    const QString gain = QSettings().value(QStringLiteral("ReplayGain")).toString();
    return new EnginePlayerFactory(EnginePlayerFactory::Output::Pulse,
                                   EnginePlayerFactory::Pace::RealTime,
                                   gainModeFromText(gain.toStdString()));
}
