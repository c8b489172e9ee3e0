#include "audio/pcm/Decoder.h"
#include "audio/ffmpeg/FfmpegDecoder.h"

AudioResult<std::unique_ptr<Decoder>> openWithFfmpeg(const QString& path)
{
    return FfmpegDecoder::open(path);
}

void prepareFfmpeg() {}
