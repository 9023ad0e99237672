#include "reaping.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>

namespace test_support {

bool become_subreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

bool reap_if_ended(pid_t pid)
{
    int status = 0;
    pid_t result = ::waitpid(pid, &status, WNOHANG);
    if (result == pid)
        return true;
    // Not ours to reap (or already reaped): gone when no such process is left.
    return result < 0 && errno == ECHILD && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace test_support
