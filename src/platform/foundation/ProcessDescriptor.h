#pragma once

#include <cerrno>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// A descriptor that becomes readable when the process `pid` ends (a pidfd); -1 with errno set
// where the kernel has none.
inline int openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}
