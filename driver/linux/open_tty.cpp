#include "driver/linux/open_tty.h"

#include "driver/common/dmx512.h"
#include "driver/linux/trace.h"
#include "driver/linux/tty.h"

#include <ctime>
#include <utility>

namespace ftd2xx_linux {
namespace {

// The coarse clock ticks with the kernel's jiffies.
BreakTiming::Clock::duration jiffy() {
    timespec tick{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
    return std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec);
}

}  // namespace

OpenTty::OpenTty(int fd, const std::string &tty) : fd_(fd), tty_(tty), stall_(fd, tty), timing_(jiffy()) {}

OpenTty::~OpenTty() {
    stall_.close(std::move(fd_));
    if (trace::on()) trace::note(tty_ + ": " + figures_.account());
}

// The kernel's break-on first waits until everything written before has left the chip
// (tty_wait_until_sent), so a break never cuts the frame before it, but it waits without a limit;
// so it is asked for only once the output has left or been discarded. The wait before it only
// spares it the drain's later askings (see BreakTiming).
Result<> OpenTty::set_break() {
    const auto due = timing_.break_due();
    if (due) sleep_until(*due);
    const auto asked = Clock::now();
    if (!stall_.clear_for_break()) return done;
    if (Result<> set = tty::set_break(fd(), true); !set) return set;
    break_set_ = Clock::now();
    figures_.break_made(break_set_);
    if (timing_.break_took(break_set_ - asked)) figures_.break_late();
    in_break_ = true;
    return done;
}

Result<> OpenTty::clear_break() {
    if (in_break_) {
        sleep_until(break_set_ + dmx512::least_break);
        figures_.break_held(Clock::now() - break_set_);
    }
    if (Result<> cleared = tty::set_break(fd(), false); !cleared) return cleared;
    in_break_ = false;
    break_cleared_ = Clock::now();
    mark_pending_ = true;
    return done;
}

Result<> OpenTty::write(const std::uint8_t *bytes, std::size_t size, std::size_t &accepted) {
    accepted = 0;
    if (stall_.holds_writes()) return done;
    const bool after_break = mark_pending_;
    if (after_break) {
        sleep_until(break_cleared_ + dmx512::least_mark_after_break);
        mark_pending_ = false;
    }
    const auto handed = Clock::now();
    if (after_break) figures_.mark_held(handed - break_cleared_);
    Result<> written = stall_.write(bytes, size, accepted);
    if (accepted > 0 && known_byte_time()) timing_.wrote(handed, accepted, *byte_time_);
    return written;
}

// The line changes only through apply_mode, since no other program can open the tty while we
// hold it, so the tty is asked once after each change, not at every write.
bool OpenTty::known_byte_time() {
    if (byte_time_) return true;
    if (Result<TtyMode> mode = tty::read_mode(fd())) byte_time_ = byte_time_of(*mode);
    return byte_time_.has_value();
}

Result<> OpenTty::apply_mode(const TtyMode &mode) {
    byte_time_.reset();  // whether the tty took the mode or put the old one back
    return tty::apply_mode(fd(), mode);
}

}  // namespace ftd2xx_linux
