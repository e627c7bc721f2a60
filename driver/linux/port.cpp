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

}  // namespace

Port::~Port() { tty::close_exclusive(fd_); }

// The kernel's break-on first waits until everything written before has left the chip
// (tty_wait_until_sent), so a break never cuts the frame before it: nothing here needs to wait
// for the line to drain.
bool Port::set_break() {
    if (!tty::set_break(fd_, true)) return false;
    break_set_ = Clock::now();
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
    return tty::write_all(fd_, bytes, size, accepted);
}

}  // namespace ftd2xx_linux
