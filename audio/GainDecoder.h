#pragma once

#include "audio/pcm/Decoder.h"

// A track's decoder with its loudness gain applied: the same PCM scaled in floating point, so a
// track whose gain is not unity plays as float whatever its file holds. Made when the track is
// opened, so a track queued behind another carries its gain from its first sample on, and a
// gapless join stays exact apart from the gain itself.
class GainDecoder final : public Decoder {
public:
    // The decoder as it is when the mode and its tags give unity gain, else wrapped.
    static std::unique_ptr<Decoder> wrap(std::unique_ptr<Decoder> decoder, GainMode mode);
    // The decoder scaled by `factor`, as float even at unity.
    static std::unique_ptr<Decoder> withFactor(std::unique_ptr<Decoder> decoder, float factor);

    PcmFormat sourceFormat() const override;
    std::int64_t lengthMicroseconds() const override { return inner_->lengthMicroseconds(); }
    ReplayGain replayGain() const override { return inner_->replayGain(); }
    // Float only.
    AudioStatus setOutputFormat(const PcmFormat& format) override;
    Step next(std::vector<std::uint8_t>& out) override;
    AudioStatus seek(std::int64_t frame) override { return inner_->seek(frame); }
    void interrupt() override { inner_->interrupt(); }
    const AudioError& error() const override { return inner_->error(); }

private:
    GainDecoder(std::unique_ptr<Decoder> inner, float factor)
        : inner_(std::move(inner)), factor_(factor)
    {
    }

    std::unique_ptr<Decoder> inner_;
    const float factor_;
};

// Opens a track for playing: its decoder (audio/pcm/Decoder.h) with the gain the mode asks for.
AudioResult<std::unique_ptr<Decoder>> openTrack(const QString& path, GainMode mode);
