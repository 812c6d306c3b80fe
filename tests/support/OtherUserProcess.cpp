#include "tests/support/OtherUserProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace OtherUserProcess {

pid_t start(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(cannotSwitch);
    ::_exit(body());
}

int wait(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace OtherUserProcess
