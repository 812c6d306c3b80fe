#pragma once

#include "platform/PeerCredentials.h"

// SO_PEERCRED on AF_UNIX sockets.
class SocketPeerCredentials final : public PeerCredentials {
public:
    std::optional<qint64> uidOf(qintptr descriptor) const override;
    qint64 ownUid() const override;
};
