#pragma once

#include <functional>
#include <sys/types.h>

// A forked child that runs as user "nobody" (uid and gid 65534): a peer of
// another user for the socket checks. Needs root; the child exits with
// cannotSwitch when it may not change its user.
namespace OtherUserProcess {

constexpr int cannotSwitch = 77;

// Forks; the child switches user and exits with what `body` returns.
pid_t start(const std::function<int()>& body);
// Waits for the child; its exit code, or -1 when it did not exit normally.
int wait(pid_t child);

} // namespace OtherUserProcess
