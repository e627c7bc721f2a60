/*
 * Stands between the driver library and the kernel for ioctl, write and close: the linker sends
 * those calls to the __wrap_ functions, which look at state a test has set and then answer
 * themselves or go on to the __real_ ones. In ioctl and write an armed failure comes first, before
 * any counting or timing. The feigned queue and transmitter answers come next, and what is left
 * reaches the kernel, with the clock read around the break calls. The ioctl and write state has no
 * lock, so it must be set while no other thread makes those calls; what a close takes up is set
 * under a mutex.
 */
#include "tests/driver/linux/tty_call_clock.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

TtyCallTimes seen;
unsigned long failing_request = 0;
std::deque<int> ioctl_errors, write_errors;
std::vector<QueueStep> queue_steps;
std::chrono::steady_clock::time_point queue_held_from;
bool queue_discardable = false, queue_discarded = false;
std::chrono::milliseconds write_pause{0};
std::deque<std::chrono::microseconds> break_on_delays;
bool transmitter_busy = false;
// The closes a test arms happen in the library's closing thread.
std::mutex close_arming;
std::string node_to_reopen;
std::optional<dev_t> device_to_reopen, device_to_delay;
// Atomic because the closing thread stores it after letting go of the mutex, and the test reads it
// without one.
std::atomic<int> reopened{-1};
std::chrono::milliseconds close_delay{0};

std::optional<dev_t> device_of(const std::string &node) {
    struct stat status {};
    if (stat(node.c_str(), &status) != 0) return std::nullopt;
    // The number of the device the node stands for, so a descriptor matches whatever path it was
    // opened by. A node that cannot be looked up gives nothing, and then no close matches.
    return status.st_rdev;
}

bool is_of(int fd, const std::optional<dev_t> &device) {
    struct stat status {};
    return device && fstat(fd, &status) == 0 && status.st_rdev == *device;
}

// The bytes the held queue has now: none since a discard, until a write fills it again; nothing
// once its steps are over.
std::optional<int> held_queue() {
    const auto held_for = std::chrono::steady_clock::now() - queue_held_from;
    // Each end is counted from the same start, so the steps must be in rising order. With {100 ms,
    // 50 bytes} and {300 ms, 10 bytes}, a look at 150 ms passes over the first and gets 10, and a
    // look at 300 ms gets nothing.
    for (const QueueStep &step : queue_steps)
        if (held_for < step.until) return queue_discarded ? 0 : step.bytes;
    return std::nullopt;
}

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

void hold_output_queue(std::vector<QueueStep> steps, bool discardable) {
    queue_steps = std::move(steps);
    queue_held_from = std::chrono::steady_clock::now();
    queue_discardable = discardable;
    queue_discarded = false;
}

void pause_in_next_write(std::chrono::milliseconds pause) { write_pause = pause; }

void delay_next_break_ons(std::deque<std::chrono::microseconds> delays) { break_on_delays = std::move(delays); }

void hold_transmitter(bool busy) { transmitter_busy = busy; }

void reopen_at_close(const std::string &node) {
    std::lock_guard<std::mutex> arming(close_arming);
    node_to_reopen = node;
    device_to_reopen = device_of(node);
}

void delay_close(const std::string &node, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> arming(close_arming);
    close_delay = delay;
    device_to_delay = device_of(node);
}

int reopened_at_close() { return reopened; }

// The library passes ioctl one argument after the request, a number or a pointer alike.
extern "C" int __real_ioctl(int fd, unsigned long request, void *argument);
extern "C" ssize_t __real_write(int fd, const void *bytes, size_t size);
extern "C" int __real_close(int fd);

extern "C" int __wrap_ioctl(int fd, unsigned long request, void *argument) {
    // Returns before the counters and moments below, so a failed TIOCOUTQ is no queue look and a
    // failed break leaves no moment. With no errors left the call goes on as usual.
    if (request == failing_request)
        if (const std::optional<int> failed = next_failure(ioctl_errors)) return *failed;
    if (request == TIOCOUTQ) ++seen.queue_looks;
    if (request == TIOCSBRK && !break_on_delays.empty()) {
        std::this_thread::sleep_for(break_on_delays.front());
        break_on_delays.pop_front();
    }
    if (request == TIOCOUTQ)
        if (const std::optional<int> held = held_queue()) {
            *static_cast<int *>(argument) = *held;
            return 0;
        }
    if (request == TIOCSERGETLSR && transmitter_busy) {
        *static_cast<unsigned *>(argument) = 0;
        return 0;
    }
    // A flush of the input alone leaves the output queue as it is. Assigning the flag, not true,
    // keeps the bytes on a tty that cannot discard; the flush itself still goes on to the kernel.
    if (request == TCFLSH && reinterpret_cast<long>(argument) != TCIFLUSH) queue_discarded = queue_discardable;
    // The line is still in break here, so the time since break_on_returned is a lower bound of the
    // break's length.
    if (request == TIOCCBRK) note(seen.break_off_entered);
    const int result = __real_ioctl(fd, request, argument);
    if (request == TIOCSBRK) {
        note(seen.break_on_returned);
        ++seen.break_ons;
    }
    if (request == TIOCCBRK) note(seen.break_off_returned);
    return result;
}

extern "C" ssize_t __wrap_write(int fd, const void *bytes, size_t size) {
    if (const std::optional<int> failed = next_failure(write_errors)) return *failed;
    if (seen.break_off_returned) note(seen.write_entered);
    if (fd != STDERR_FILENO) {  // the trace's writes are not the line's
        queue_discarded = false;
        // The exchange clears the pause before the sleep, so one write alone takes it.
        std::this_thread::sleep_for(std::exchange(write_pause, std::chrono::milliseconds(0)));
    }
    return __real_write(fd, bytes, size);
}

extern "C" int __wrap_close(int fd) {
    // The lock covers only the taking of what is armed, each reset at once so that one close uses
    // it. It is released before the sleep and the real close, so a slow close does not hold up
    // other closes or a test that arms the next.
    std::unique_lock<std::mutex> arming(close_arming);
    const bool reopens = is_of(fd, device_to_reopen);
    if (reopens) device_to_reopen.reset();
    // Copied under the lock, since a test may arm another node while this close sleeps.
    const std::string node = node_to_reopen;
    std::chrono::milliseconds delay{0};
    if (is_of(fd, device_to_delay)) {
        device_to_delay.reset();
        delay = close_delay;
    }
    arming.unlock();
    std::this_thread::sleep_for(delay);
    const int result = __real_close(fd);
    // A failed open stores -1, the same as no reopening yet.
    if (reopens) reopened = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return result;
}
