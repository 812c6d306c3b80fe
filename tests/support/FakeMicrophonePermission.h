#pragma once

#include "platform/MicrophonePermission.h"

#include <vector>

// Answers at once with `granted`, or holds the requests until answer() when `hold` is set.
class FakeMicrophonePermission final : public MicrophonePermission {
public:
    bool granted = true;
    bool hold = false;
    int requests = 0;

    void requestAccess(std::function<void(bool)> done) override
    {
        ++requests;
        if (hold)
            pending_.push_back(std::move(done));
        else
            done(granted);
    }

    void answer(bool grant)
    {
        auto pending = std::move(pending_);
        pending_.clear();
        for (auto& done : pending)
            done(grant);
    }

private:
    std::vector<std::function<void(bool)>> pending_;
};
