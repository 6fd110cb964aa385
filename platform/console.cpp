// The controlling terminal as console: /dev/tty moved onto descriptors 0 and
// 1 after a flush, so text already written goes where it was meant to go.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

ConsoleAttach platform_console_attach() {
    if (isatty(0) && isatty(1)) return ConsoleAttach::AlreadyTerminal;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ConsoleAttach::NoTerminal;
    // A background job reading its terminal gets SIGTTIN: leave it alone.
    if (tcgetpgrp(fd) != getpgrp()) {
        close(fd);
        return ConsoleAttach::NotForeground;
    }
    std::fflush(stdout);
    dup2(fd, 0);
    dup2(fd, 1);
    close(fd);
    std::clearerr(stdin);
    std::clearerr(stdout);
    return ConsoleAttach::Attached;
}
