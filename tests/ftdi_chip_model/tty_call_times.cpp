// Loaded into dmxtest in the guest (LD_PRELOAD): the driver's own waits, seen from inside its
// calls, where the bus's latency plays no part: from each break-on's return to the break-off (the
// break the driver holds) and from the break-off's return to the next write on the same tty (the
// mark after break). Each is taken up to the moment the driver asked to sleep until in between,
// or, where it did not sleep, up to the call: under the guest's emulation a sleep of 12 µs lasts
// over 100, so the time the calls came would pass a wait that is too short. At exit it writes the
// count and the least of each to the file that DMXTEST_TTY_CALL_TIMES names.
#include <asm/ioctls.h>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <optional>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Waits {
    int tty = -1;
    unsigned breaks = 0;
    std::optional<Clock::time_point> break_on, break_off, asleep_until;
    std::optional<Clock::duration> least_break, least_mark;

    ~Waits() {
        const char *path = std::getenv("DMXTEST_TTY_CALL_TIMES");
        std::FILE *file = path ? std::fopen(path, "w") : nullptr;
        if (!file) return;
        std::fprintf(file, "tty-calls breaks=%u break-held-min-us=%.1f mark-min-us=%.1f\n", breaks, us(least_break),
                     us(least_mark));
        std::fclose(file);
    }

    static double us(std::optional<Clock::duration> time) {
        return time ? std::chrono::duration<double, std::micro>(*time).count() : -1;
    }

    // The wait from `since` up to now or to the moment the driver slept until since then.
    void keep_least(std::optional<Clock::duration> &least, std::optional<Clock::time_point> &since) {
        const Clock::duration time = asleep_until.value_or(Clock::now()) - *since;
        if (!least || time < *least) least = time;
        since.reset();
        asleep_until.reset();
    }
};

Waits waits;

}  // namespace

// The driver passes ioctl one argument after the request, a number or a pointer alike.
extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list rest;
    va_start(rest, request);
    void *argument = va_arg(rest, void *);
    va_end(rest);
    static const auto real = reinterpret_cast<int (*)(int, unsigned long, void *)>(dlsym(RTLD_NEXT, "ioctl"));
    if (request == TIOCCBRK && waits.break_on) waits.keep_least(waits.least_break, waits.break_on);
    const int result = real(fd, request, argument);
    if (request == TIOCSBRK && result == 0) {
        waits.tty = fd;
        waits.break_on = Clock::now();
        waits.asleep_until.reset();
        ++waits.breaks;
    }
    if (request == TIOCCBRK && result == 0) {
        waits.break_off = Clock::now();
        waits.asleep_until.reset();
    }
    return result;
}

extern "C" ssize_t write(int fd, const void *bytes, size_t size) {
    static const auto real = reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(dlsym(RTLD_NEXT, "write"));
    if (fd == waits.tty && waits.break_off) waits.keep_least(waits.least_mark, waits.break_off);
    return real(fd, bytes, size);
}

// The steady clock is CLOCK_MONOTONIC, whose moments the driver sleeps until.
extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec *until, timespec *left) {
    static const auto real =
        reinterpret_cast<int (*)(clockid_t, int, const timespec *, timespec *)>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    if (clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME) && (waits.break_on || waits.break_off))
        waits.asleep_until =
            Clock::time_point(std::chrono::seconds(until->tv_sec) + std::chrono::nanoseconds(until->tv_nsec));
    return real(clock, flags, until, left);
}
