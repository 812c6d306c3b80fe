#include "daemon/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace PeerCredentials {

qint64 uidOf(qintptr descriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) < 0 || length != sizeof peer)
        return -1;
    return static_cast<qint64>(peer.uid);
}

qint64 ownUid() { return static_cast<qint64>(::geteuid()); }

} // namespace PeerCredentials
