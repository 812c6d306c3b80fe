#pragma once

#include "app/PlatformServices.h"

#include <memory>

class AppSettings;

// Owns the real Linux implementations of every platform service the
// application uses, and hands them out as PlatformServices.
class LinuxPlatform {
public:
    explicit LinuxPlatform(AppSettings& settings);
    ~LinuxPlatform();

    PlatformServices& services() { return *services_; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<PlatformServices> services_;
};
