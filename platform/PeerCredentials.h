#pragma once

#include <QtGlobal>

#include <optional>

// Who is at the other end of a local socket: sockets in shared folders answer
// only peers of the same user.
class PeerCredentials {
public:
    virtual ~PeerCredentials() = default;
    // The user id of the peer of a connected socket; unset when it cannot be read.
    virtual std::optional<qint64> uidOf(qintptr descriptor) const = 0;
    virtual qint64 ownUid() const = 0;
    bool isOwnUser(qintptr descriptor) const { return uidOf(descriptor) == ownUid(); }
};
