// The wake-up descriptor over eventfd: non-blocking and close-on-exec, so a
// drain never waits and spawned programs do not inherit it.
#include "platform/wake_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

int platform_wake_event_create() {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

void platform_wake_event_signal(int fd) {
    if (fd < 0) return;
    std::uint64_t one = 1;
    // A full counter is still readable, so a failed write loses no wake-up.
    [[maybe_unused]] ssize_t r = write(fd, &one, sizeof one);
}

void platform_wake_event_drain(int fd) {
    if (fd < 0) return;
    std::uint64_t value;
    [[maybe_unused]] ssize_t r = read(fd, &value, sizeof value);
}

void platform_wake_event_close(int fd) {
    if (fd >= 0) close(fd);
}
