/*
 * Scales a decoder's PCM by one fixed factor: it insists on float output, so that next() can
 * multiply the samples in place in the buffer the inner decoder has just filled.
 */
#include "audio/GainDecoder.h"

std::unique_ptr<Decoder> GainDecoder::wrap(std::unique_ptr<Decoder> decoder, GainMode mode)
{
    const auto factor = static_cast<float>(gainFactor(decoder->replayGain(), mode));
    // An exact comparison: only a factor of precisely 1 goes without the wrapper and keeps the
    // decoder's own sample type.
    if (factor == 1.0f)
        return decoder;
    return std::unique_ptr<Decoder>(new GainDecoder(std::move(decoder), factor));
}

std::unique_ptr<Decoder> GainDecoder::withFactor(std::unique_ptr<Decoder> decoder, float factor)
{
    return std::unique_ptr<Decoder>(new GainDecoder(std::move(decoder), factor));
}

PcmFormat GainDecoder::sourceFormat() const
{
    PcmFormat format = inner_->sourceFormat();
    format.type = SampleType::F32; // holds every source's samples, and the gain's products
    return format;
}

AudioStatus GainDecoder::setOutputFormat(const PcmFormat& format)
{
    // next() reads the bytes as floats, so PCM of another sample type would come out as noise.
    if (format.type != SampleType::F32)
        return AudioError{QStringLiteral("setOutputFormat"), QStringLiteral("gain needs float")};
    return inner_->setOutputFormat(format);
}

Decoder::Step GainDecoder::next(std::vector<std::uint8_t>& out)
{
    const Step step = inner_->next(out);
    if (step == Step::Pcm)
        applyGain(reinterpret_cast<float*>(out.data()), out.size() / sizeof(float), factor_);
    return step;
}

AudioResult<std::unique_ptr<Decoder>> openTrack(const QString& path, GainMode mode)
{
    auto opened = Decoder::open(path);
    if (!opened)
        return opened;
    return GainDecoder::wrap(opened.take(), mode);
}
