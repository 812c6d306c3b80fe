#pragma once

#include "tests/support/FakeAudioInput.h"

// Passes everything on to a microphone the test keeps, so the test can feed and
// inspect it after the code under test has dropped its input.
class BorrowedAudioInput final : public AudioInput {
public:
    explicit BorrowedAudioInput(FakeAudioInput& input)
        : input_(input)
    {
    }
    QList<AudioDeviceInfo> devices() const override { return input_.devices(); }
    std::optional<AudioFormat> inputFormat(const QString& id) const override { return input_.inputFormat(id); }
    bool start(const QString& id, int frames, BufferHandler onBuffer, QString* error) override
    {
        return input_.start(id, frames, std::move(onBuffer), error);
    }
    void stop() override { input_.stop(); }

private:
    FakeAudioInput& input_;
};
