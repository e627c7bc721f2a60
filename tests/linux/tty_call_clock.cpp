/*
 * Times the break and the write that follows it from inside the wrapped ioctl and write calls,
 * which pass everything on to the real ones. The moments collect in one shared record, cleared by
 * forget_tty_calls before a new measurement.
 */
#include "tests/linux/tty_call_clock.h"

#include <asm/ioctls.h>
#include <sys/types.h>

namespace {

TtyCallTimes seen;

// Only the first moment is kept, so later frames do not move it.
void note(std::optional<TtyCallTimes::Moment> &moment) {
    if (!moment) moment = std::chrono::steady_clock::now();
}

}  // namespace

void forget_tty_calls() { seen = {}; }

TtyCallTimes tty_call_times() { return seen; }

// The library passes ioctl one argument after the request, a number or a pointer alike.
extern "C" int __real_ioctl(int fd, unsigned long request, void *argument);
extern "C" ssize_t __real_write(int fd, const void *bytes, size_t size);

extern "C" int __wrap_ioctl(int fd, unsigned long request, void *argument) {
    if (request == TIOCCBRK) note(seen.break_off_entered);
    const int result = __real_ioctl(fd, request, argument);
    if (request == TIOCSBRK) note(seen.break_on_returned);
    if (request == TIOCCBRK) note(seen.break_off_returned);
    return result;
}

extern "C" ssize_t __wrap_write(int fd, const void *bytes, size_t size) {
    if (seen.break_off_returned) note(seen.write_entered);
    return __real_write(fd, bytes, size);
}
