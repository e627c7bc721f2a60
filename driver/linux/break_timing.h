// When to ask for the next break after a write. The kernel's break-on first drains the line: it
// waits until the chip's transmitter is empty, asking the chip, and after an answer of "not yet"
// asks again a jiffy later (4 ms at HZ=250). A break-on asked for as the last byte leaves finds it
// empty at the first asking; one asked for sooner costs a jiffy. So the break-on waits until the
// write's predicted end on the wire, which the bytes cannot beat, and a margin for the bus's
// latency, which it learns: it grows when a break-on took a jiffy longer than a break-on takes,
// and shrinks while none does. The kernel's drain stays in force: an estimate that is early costs
// time, never a frame.
#pragma once

#include "driver/linux/line_settings.h"

#include <chrono>
#include <cstddef>
#include <optional>

namespace ftd2xx_linux {

// The time a byte takes on the line: start bit, data bits, parity bit and stop bits.
std::chrono::nanoseconds byte_time_of(const TtyMode &mode);

class BreakTiming {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration initial_margin = std::chrono::microseconds(500);
    static constexpr Clock::duration largest_margin = std::chrono::milliseconds(5);
    // A jiffy lost costs far more than a step of margin, so the margin grows ten times faster
    // than it shrinks: about one break-on in ten may wait.
    static constexpr Clock::duration growth = std::chrono::microseconds(250);
    static constexpr Clock::duration shrinkage = std::chrono::microseconds(25);

    // `jiffy`: the kernel's tick, the least a second asking adds.
    explicit BreakTiming(Clock::duration jiffy) : jiffy_(jiffy) {}

    // A write of `bytes` bytes of `byte_time` each was handed to the tty at `at`.
    void wrote(Clock::time_point at, std::size_t bytes, std::chrono::nanoseconds byte_time);

    // The moment to ask for the break: none when nothing was written since the last one.
    std::optional<Clock::time_point> break_due() const;

    // The break-on call that followed took this long. Whether it took a jiffy longer than a
    // break-on takes: the kernel's drain found the chip still sending and asked again.
    bool break_took(Clock::duration took);

    Clock::duration margin() const { return margin_; }

private:
    Clock::duration jiffy_;
    std::optional<Clock::time_point> wire_end_;
    Clock::duration margin_ = initial_margin;
    std::optional<Clock::duration> usual_;  // what a break-on that did not wait takes, smoothed
};

}  // namespace ftd2xx_linux
