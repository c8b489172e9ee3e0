// The player opens and decodes dropped audio files whatever their origin. Each input is opened
// as the audio engine opens a track (with the loudness gain its tags ask for), given the output
// format that the sound server would take, and decoded to its end.
#include "audio/GainDecoder.h"
#include "fuzz/AudioName.h"
#include "fuzz/FuzzSupport.h"

#include <pulse/sample.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// What the sound server accepts, as the PulseAudio sink decides it.
PcmFormat accepted(const PcmFormat& wanted)
{
    if (wanted.channels <= 0 || wanted.channels > int(PA_CHANNELS_MAX))
        return {SampleType::F32, 48000, 2, AV_CH_LAYOUT_STEREO};
    pa_sample_spec spec{};
    spec.rate = std::uint32_t(wanted.rate);
    spec.channels = std::uint8_t(wanted.channels);
    switch (wanted.type) {
    case SampleType::U8:
        spec.format = PA_SAMPLE_U8;
        break;
    case SampleType::S16:
        spec.format = PA_SAMPLE_S16NE;
        break;
    case SampleType::S32:
        spec.format = PA_SAMPLE_S32NE;
        break;
    case SampleType::F32:
        spec.format = PA_SAMPLE_FLOAT32NE;
        break;
    }
    if (pa_sample_spec_valid(&spec))
        return wanted;
    return {SampleType::F32, 48000, 2, AV_CH_LAYOUT_STEREO};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::writeInput(data, size, fuzz::audioName(data, size));
    auto opened = openTrack(path, GainMode::Album);
    if (!opened)
        return 0;
    std::unique_ptr<Decoder> decoder = opened.take();
    const PcmFormat format = accepted(decoder->sourceFormat());
    if (!decoder->setOutputFormat(format))
        return 0;
    std::vector<std::uint8_t> pcm;
    for (;;) {
        const Decoder::Step step = decoder->next(pcm);
        if (step != Decoder::Step::Pcm)
            break;
        if (pcm.size() % std::size_t(format.bytesPerFrame()) != 0)
            fuzz::fail("a decoded frame is not whole samples of every channel");
    }
    return 0;
}
