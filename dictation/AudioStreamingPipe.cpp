#include "dictation/AudioStreamingPipe.h"

#include <QtEndian>

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

std::unique_ptr<AudioStreamingPipe> AudioStreamingPipe::create(const AudioFormat& inputFormat, PCMHandler onPCMData,
                                                               LevelHandler onLevel)
{
    soxr* converter = createConverter(inputFormat);
    if (!converter)
        return nullptr;
    return std::unique_ptr<AudioStreamingPipe>(
        new AudioStreamingPipe(inputFormat, converter, std::move(onPCMData), std::move(onLevel)));
}

AudioStreamingPipe::AudioStreamingPipe(const AudioFormat& inputFormat, soxr* converter, PCMHandler onPCMData,
                                       LevelHandler onLevel)
    : converter_(converter)
    , inputFormat_(inputFormat)
    , onPCMData_(std::move(onPCMData))
    , onLevel_(std::move(onLevel))
{
    if (inputFormat_.channelCount > 1)
        channel0_.reserve(4096);
}

AudioStreamingPipe::~AudioStreamingPipe() { soxr_delete(converter_); }

soxr* AudioStreamingPipe::createConverter(const AudioFormat& inputFormat)
{
    if (!inputFormat.isValid())
        return nullptr;
    // One channel in, one out: the chunk carries channel 0 only. One thread:
    // the audio callback must not fan out.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr* converter = soxr_create(inputFormat.sampleRate, kTargetSampleRate, 1, &error, &io, &quality, &runtime);
    if (error) {
        soxr_delete(converter);
        return nullptr;
    }
    return converter;
}

float AudioStreamingPipe::level(const AudioBuffer& buffer)
{
    if (buffer.frameCount <= 0 || !buffer.samples || buffer.format.channelCount <= 0)
        return 0.0f;
    const int stride = buffer.format.channelCount;
    double sum = 0.0;
    for (qsizetype frame = 0; frame < buffer.frameCount; ++frame)
        sum += std::fabs(buffer.samples[frame * stride]);
    return std::min(1.0f, static_cast<float>(sum / static_cast<double>(buffer.frameCount)) * 4.0f);
}

void AudioStreamingPipe::process(const AudioBuffer& buffer)
{
    if (onLevel_)
        onLevel_(level(buffer));
    if (buffer.frameCount <= 0 || !buffer.samples)
        return;

    if (buffer.format != inputFormat_) {
        // The device changed its format: start a fresh converter for it.
        soxr* converter = createConverter(buffer.format);
        if (!converter)
            return;
        soxr_delete(converter_);
        converter_ = converter;
        inputFormat_ = buffer.format;
    }

    const float* input = buffer.samples;
    const int channels = inputFormat_.channelCount;
    if (channels > 1) {
        channel0_.resize(static_cast<size_t>(buffer.frameCount));
        for (qsizetype frame = 0; frame < buffer.frameCount; ++frame)
            channel0_[static_cast<size_t>(frame)] = buffer.samples[frame * channels];
        input = channel0_.data();
    }

    const double ratio = double(kTargetSampleRate) / double(inputFormat_.sampleRate);
    const auto capacity = static_cast<size_t>(ratio * double(buffer.frameCount)) + 64;
    QByteArray chunk(qsizetype(capacity * sizeof(int16_t)), Qt::Uninitialized);
    size_t produced = 0;
    // No idone: soxr takes the whole buffer; what does not fit comes out next time.
    const soxr_error_t error = soxr_process(converter_, input, size_t(buffer.frameCount), nullptr, chunk.data(),
                                            capacity, &produced);
    if (error || produced == 0)
        return;
    chunk.resize(qsizetype(produced * sizeof(int16_t)));
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        auto* samples = reinterpret_cast<int16_t*>(chunk.data());
        qToLittleEndian<int16_t>(samples, qsizetype(produced), samples);
    }
    if (onPCMData_)
        onPCMData_(chunk);
}
