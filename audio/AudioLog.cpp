/*
 * Defines the logging category that the audio code's warnings go through.
 */
#include "audio/AudioLog.h"

Q_LOGGING_CATEGORY(audioLog, "platterly.audio")
