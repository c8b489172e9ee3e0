/*
 * Holds the single definition behind audioLog(), which the header only declares.
 */
#include "audio/pcm/AudioLog.h"

Q_LOGGING_CATEGORY(audioLog, "platterly.audio")
