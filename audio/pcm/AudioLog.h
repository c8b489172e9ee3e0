#pragma once

#include <QLoggingCategory>

// Why a track could not be played or stopped early, once per failure, so that a user's report
// can say it. Shown with QT_LOGGING_RULES="platterly.audio=true" where warnings are off.
Q_DECLARE_LOGGING_CATEGORY(audioLog)
