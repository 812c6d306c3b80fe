#pragma once

#include <QtGlobal>

// The user id of the process at the other end of a Unix socket (SO_PEERCRED);
// -1 when it cannot be read.
namespace PeerCredentials {
qint64 uidOf(qintptr descriptor);
qint64 ownUid();
}
