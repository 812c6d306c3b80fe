#pragma once

#include "platform/UnixSocketClient.h"

// AF_UNIX stream sockets with a non-blocking connect and an SO_PEERCRED check.
class LinuxUnixSocketClient final : public UnixSocketClient {
public:
    Attempt connectTo(const QString& path) override;
};
