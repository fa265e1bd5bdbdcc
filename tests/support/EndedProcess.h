#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The id of a process that has ended and been reaped (0 when none could be started): a folder
// named after it belongs to nobody.
inline pid_t endedProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    if (pid < 0 || ::waitpid(pid, nullptr, 0) != pid)
        return 0;
    return pid;
}
