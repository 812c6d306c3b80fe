#include "platform/linux/socket/SocketPeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

std::optional<qint64> SocketPeerCredentials::uidOf(qintptr descriptor) const
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) < 0 || length != sizeof peer)
        return std::nullopt;
    return static_cast<qint64>(peer.uid);
}

qint64 SocketPeerCredentials::ownUid() const { return static_cast<qint64>(::geteuid()); }
