#include "driver/linux/port.h"

#include "driver/linux/tty.h"

#include <cerrno>
#include <ctime>

namespace ftd2xx_linux {
namespace {

// Sleeps until the moment has come; never spins. The steady clock is CLOCK_MONOTONIC.
template <typename TimePoint>
void sleep_until(TimePoint moment) {
    auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
    timespec deadline{static_cast<time_t>(since_epoch / 1'000'000'000), static_cast<long>(since_epoch % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// The coarse clock ticks with the kernel's jiffies.
BreakTiming::Clock::duration jiffy() {
    timespec tick{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
    return std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec);
}

}  // namespace

Port::Port(int fd) : fd_(fd), timing_(jiffy()) {}

Port::~Port() { tty::close_exclusive(fd_); }

// The kernel's break-on first waits until everything written before has left the chip
// (tty_wait_until_sent), so a break never cuts the frame before it; the wait here only spares
// it the drain's later askings (see BreakTiming).
bool Port::set_break() {
    const auto due = timing_.break_due();
    if (due) sleep_until(*due);
    const auto asked = Clock::now();
    if (!tty::set_break(fd_, true)) return false;
    break_set_ = Clock::now();
    timing_.break_took(break_set_ - asked);
    in_break_ = true;
    return true;
}

bool Port::clear_break() {
    if (in_break_) sleep_until(break_set_ + break_minimum);
    if (!tty::set_break(fd_, false)) return false;
    in_break_ = false;
    break_cleared_ = Clock::now();
    mark_pending_ = true;
    return true;
}

bool Port::write(const std::uint8_t *bytes, std::size_t size, std::size_t &accepted) {
    if (mark_pending_) {
        sleep_until(break_cleared_ + mark_after_break_minimum);
        mark_pending_ = false;
    }
    const auto handed = Clock::now();
    const bool written = tty::write_all(fd_, bytes, size, accepted);
    if (accepted > 0 && known_byte_time()) timing_.wrote(handed, accepted, *byte_time_);
    return written;
}

// The line changes only through apply_mode, since no other program can open the tty while we
// hold it, so the tty is asked once after each change, not at every write.
bool Port::known_byte_time() {
    LineMode mode;
    if (!byte_time_ && tty::read_mode(fd_, mode)) byte_time_ = byte_time_of(mode);
    return byte_time_.has_value();
}

bool Port::apply_mode(const LineMode &mode) {
    byte_time_.reset();  // whether the tty took the mode or put the old one back
    return tty::apply_mode(fd_, mode);
}

}  // namespace ftd2xx_linux
