#include "tests/driver/linux/tty_call_clock.h"

#include <asm/ioctls.h>
#include <cerrno>
#include <sys/types.h>
#include <utility>

namespace {

TtyCallTimes seen;
unsigned long failing_request = 0;
std::deque<int> ioctl_errors, write_errors;

// -1 with the next errno, or 0 for a 0; nothing when no failure is left.
std::optional<int> next_failure(std::deque<int> &errors) {
    if (errors.empty()) return std::nullopt;
    const int error = errors.front();
    errors.pop_front();
    if (error == 0) return 0;
    errno = error;
    return -1;
}

void note(std::optional<TtyCallTimes::Moment> &moment) {
    if (!moment) moment = std::chrono::steady_clock::now();
}

}  // namespace

void forget_tty_calls() { seen = {}; }

TtyCallTimes tty_call_times() { return seen; }

void fail_next_ioctls(unsigned long request, std::deque<int> errors) {
    failing_request = request;
    ioctl_errors = std::move(errors);
}

void fail_next_writes(std::deque<int> errors) { write_errors = std::move(errors); }

// The library passes ioctl one argument after the request, a number or a pointer alike.
extern "C" int __real_ioctl(int fd, unsigned long request, void *argument);
extern "C" ssize_t __real_write(int fd, const void *bytes, size_t size);

extern "C" int __wrap_ioctl(int fd, unsigned long request, void *argument) {
    if (request == failing_request)
        if (const std::optional<int> failed = next_failure(ioctl_errors)) return *failed;
    if (request == TIOCCBRK) note(seen.break_off_entered);
    const int result = __real_ioctl(fd, request, argument);
    if (request == TIOCSBRK) note(seen.break_on_returned);
    if (request == TIOCCBRK) note(seen.break_off_returned);
    return result;
}

extern "C" ssize_t __wrap_write(int fd, const void *bytes, size_t size) {
    if (const std::optional<int> failed = next_failure(write_errors)) return *failed;
    if (seen.break_off_returned) note(seen.write_entered);
    return __real_write(fd, bytes, size);
}
