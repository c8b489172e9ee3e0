// Listens to the sound server's monitor of a sink and prints the time (CLOCK_MONOTONIC,
// seconds) at which sound first arrives there: the first audible sample of whatever plays.
// Prints "ready" once it records. Usage: platterly-first-sound [SOURCE] (default ci.monitor)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace {
double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char* argv[])
{
    const char* source = argc > 1 ? argv[1] : "ci.monitor";
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    constexpr int BlockFrames = 96; // 2 ms
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.fragsize = BlockFrames * 4;
    int error = 0;
    pa_simple* in = pa_simple_new(nullptr, "platterly-first-sound", PA_STREAM_RECORD, source,
                                  "monitor", &spec, nullptr, &attr, &error);
    if (!in) {
        std::fprintf(stderr, "cannot record %s: %s\n", source, pa_strerror(error));
        return 1;
    }
    short block[BlockFrames * 2];
    // The first blocks may be what the server held before we listened: skip them.
    for (int i = 0; i < 25; ++i)
        pa_simple_read(in, block, sizeof block, &error);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        if (pa_simple_read(in, block, sizeof block, &error) < 0)
            return 1;
        const double at = now();
        for (short s : block) {
            if (std::abs(int(s)) > 300) {
                // The block's samples arrived together; the loudest one may be its last.
                std::printf("%.6f\n", at - double(BlockFrames) / spec.rate);
                std::fflush(stdout);
                pa_simple_free(in);
                return 0;
            }
        }
    }
}
