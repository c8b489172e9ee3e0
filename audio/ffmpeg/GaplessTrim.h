#pragma once

#include <cstdint>
#include <optional>

// What an FFmpeg decoder trims beyond FFmpeg's own trimming (which covers the MP3 LAME/Xing
// header, the MP4 edit list's start and Opus's pre-skip and last granule position): the MP4
// end (edit list or sample table duration) and iTunSMPB, which FFmpeg leaves alone, and the end
// of Ogg Vorbis, which FFmpeg cuts short by the first packet's block. Pure: the decoder gathers
// the facts and carries out the trim.
namespace gapless {

// iTunSMPB: " flags priming padding samples ..." in hexadecimal.
struct Itunes {
    std::int64_t priming = 0;
    std::int64_t samples = 0;
};
std::optional<Itunes> parseItunes(const char* value);

enum class Container { Mp4, OggVorbis, Other };

struct Facts {
    Container container = Container::Other;
    int rate = 0;                 // the stream's declared sample rate; 0 when unknown
    std::optional<Itunes> itunes; // the MP4 family's iTunSMPB tag
    std::int64_t duration = -1;   // the stream's duration in samples at `rate`; -1 when unknown
};

struct Trim {
    std::int64_t priming = 0;    // samples to skip at the start where the container marks none
    std::int64_t samples = -1;   // samples to deliver in all; -1 to the stream's end
    bool keepPacketEnds = false; // the packets' own end trimming is not applied
};

Trim decide(const Facts& facts);

} // namespace gapless
