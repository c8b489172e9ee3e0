#include "audio/ffmpeg/GaplessTrim.h"

#include <cstdio>

namespace gapless {

std::optional<Itunes> parseItunes(const char* value)
{
    if (!value)
        return std::nullopt;
    unsigned flags = 0, priming = 0, padding = 0;
    unsigned long long samples = 0;
    if (std::sscanf(value, " %x %x %x %llx", &flags, &priming, &padding, &samples) != 4)
        return std::nullopt;
    return Itunes{static_cast<std::int64_t>(priming), static_cast<std::int64_t>(samples)};
}

Trim decide(const Facts& facts)
{
    Trim trim;
    if (facts.rate <= 0)
        return trim;
    switch (facts.container) {
    case Container::Mp4:
        if (facts.itunes) {
            trim.priming = facts.itunes->priming;
            if (facts.itunes->samples > 0)
                trim.samples = facts.itunes->samples;
        }
        // The edit list's length, or else the sample table's: both leave out the padding.
        if (trim.samples < 0 && facts.duration > 0)
            trim.samples = facts.duration;
        break;
    case Container::OggVorbis:
        // The last granule position counts every sample; FFmpeg's own end trimming counts the
        // first packet's block too, which yields nothing, and so drops that many at the end.
        if (facts.duration > 0) {
            trim.samples = facts.duration;
            trim.keepPacketEnds = true;
        }
        break;
    case Container::Other:
        break;
    }
    return trim;
}

} // namespace gapless
