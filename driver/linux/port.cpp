#include "driver/linux/port.h"

#include "driver/linux/trace.h"
#include "driver/linux/tty.h"

#include <ctime>
#include <thread>
#include <utility>

namespace ftd2xx_linux {
namespace {

// The coarse clock ticks with the kernel's jiffies.
BreakTiming::Clock::duration jiffy() {
    timespec tick{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
    return std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec);
}

// Finer than the kernel's own drain, which asks again a jiffy later.
constexpr std::chrono::milliseconds queue_look_interval{1};

std::string milliseconds(std::chrono::milliseconds time) { return std::to_string(time.count()) + " ms"; }

}  // namespace

Port::Port(int fd, const std::string &tty) : fd_(fd), tty_(tty), timing_(jiffy()) {}

// The kernel's close would wait for the output to leave.
Port::~Port() {
    std::string account;
    const bool stuck = !output_left() && !output_discarded(account);
    if (!account.empty()) trace_stall(account + (stuck ? "; the close goes on in the background" : ""));
    tty::close_exclusive(std::move(fd_), stuck);
    if (trace::on()) trace::note(tty_ + ": " + figures_.account());
}

// Waits while the tty's queue of output shrinks; false once it has not for stall_limit. A queue the
// tty does not report is taken as empty: the tty then waits on nothing.
bool Port::output_left() {
    std::optional<std::size_t> queued = tty::output_queued(fd());
    if (!queued || *queued == 0) return true;
    std::size_t least = *queued;
    auto moved = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(queue_look_interval);
        queued = tty::output_queued(fd());
        if (!queued || *queued == 0) return true;
        if (*queued < least) {
            least = *queued;
            moved = Clock::now();
        } else if (Clock::now() - moved >= stall_limit) {
            return false;
        }
    }
}

// Output that stood still is discarded: nothing of it is cut, since none of it moves. False when
// some stays: the kernel's USB serial drivers cannot discard their queue, nor can any tty the
// bytes the chip holds. The account says which.
bool Port::output_discarded(std::string &account) {
    const std::string stuck = std::to_string(tty::output_queued(fd()).value_or(0)) + " bytes";
    (void)tty::discard(fd(), true, false);
    const bool gone = tty::output_queued(fd()).value_or(0) == 0 && tty::transmitter_empty(fd()).value_or(true);
    account = gone ? "its " + stuck + " were discarded" : "the tty cannot discard its " + stuck;
    return gone;
}

void Port::trace_stall(const std::string &what) const {
    trace::note(tty_ + ": the output has not moved for " + milliseconds(stall_limit) + " (" +
                tty::why_output_stands(fd()) + "); " + what);
}

// Told once, however many breaks find the output still standing, until it has moved again.
void Port::tell_stall(const std::string &what) {
    if (!stall_told_) trace_stall(what);
    stall_told_ = true;
}

// The kernel's break-on first waits until everything written before has left the chip
// (tty_wait_until_sent), so a break never cuts the frame before it, but it waits without a limit;
// so it is asked for only once the output has left or been discarded. The wait before it only
// spares it the drain's later askings (see BreakTiming).
Result<> Port::set_break() {
    const auto due = timing_.break_due();
    if (due) sleep_until(*due);
    const auto asked = Clock::now();
    std::string account;
    const bool left = output_left();
    if (!left && !output_discarded(account)) {
        tell_stall(account + ": no break is asked for, and writes take nothing, until they have left");
        stalled_ = true;
        return done;
    }
    if (left)
        stall_told_ = false;
    else
        tell_stall(account);
    stalled_ = false;
    if (Result<> set = tty::set_break(fd(), true); !set) return set;
    break_set_ = Clock::now();
    figures_.break_made(break_set_);
    timing_.break_took(break_set_ - asked);
    in_break_ = true;
    return done;
}

Result<> Port::clear_break() {
    if (in_break_) {
        sleep_until(break_set_ + break_minimum);
        figures_.break_held(Clock::now() - break_set_);
    }
    if (Result<> cleared = tty::set_break(fd(), false); !cleared) return cleared;
    in_break_ = false;
    break_cleared_ = Clock::now();
    mark_pending_ = true;
    return done;
}

// Nothing is queued behind output that cannot leave: it would follow it with no break before it.
Result<> Port::write(const std::uint8_t *bytes, std::size_t size, std::size_t &accepted) {
    accepted = 0;
    if (stalled_) return done;
    const bool after_break = mark_pending_;
    if (after_break) {
        sleep_until(break_cleared_ + mark_after_break_minimum);
        mark_pending_ = false;
    }
    const auto handed = Clock::now();
    if (after_break) figures_.mark_held(handed - break_cleared_);
    Result<> written = tty::write_all(fd(), bytes, size, accepted, stall_limit);
    if (written && accepted < size) {
        trace::note(tty_ + ": the tty took " + std::to_string(accepted) + " of " + std::to_string(size) +
                    " bytes of a write, then none for " + milliseconds(stall_limit) + " (" +
                    tty::why_output_stands(fd()) + ")");
    }
    if (accepted > 0 && known_byte_time()) timing_.wrote(handed, accepted, *byte_time_);
    return written;
}

// The line changes only through apply_mode, since no other program can open the tty while we
// hold it, so the tty is asked once after each change, not at every write.
bool Port::known_byte_time() {
    if (byte_time_) return true;
    if (Result<TtySettings> mode = tty::read_mode(fd())) byte_time_ = byte_time_of(*mode);
    return byte_time_.has_value();
}

Result<> Port::apply_mode(const TtySettings &mode) {
    byte_time_.reset();  // whether the tty took the mode or put the old one back
    return tty::apply_mode(fd(), mode);
}

}  // namespace ftd2xx_linux
