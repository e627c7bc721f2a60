// Waits of the transmit loop that a person asked for: a longer break or mark after break, and a
// frame rate. Without them nothing waits, and the driver and the line set the pace.
#pragma once

#include "driver/common/dmx512.h"
#include "driver/common/wait.h"

#include <algorithm>
#include <optional>

using PaceClock = ftd2xx_common::WaitClock;

// Holds each break a period after the one before. The breaks are due on deadlines a period apart,
// so that the rate does not drift with the wake-ups' lateness; but a break that really began late,
// after a stall, moves the deadlines with it: the next never comes sooner than a period after the
// moment the call that began the late one was made, less a little lateness forgiven, so that no
// frame follows to catch up. DMX512's least time from break to break is held from the moment that
// call returned, by which the break had begun whatever the driver's own delay, so that no frame
// is ever shorter.
class Pacing {
public:
    explicit Pacing(std::optional<PaceClock::duration> period) : period_(period) {}

    bool paced() const { return period_.has_value(); }

    // The earliest moment the next break may begin; none when it may begin at once.
    std::optional<PaceClock::time_point> next_break() const { return next_; }

    // The break of a frame was asked for at `asked`, and the call that asked returned at `returned`.
    void break_began(PaceClock::time_point asked, PaceClock::time_point returned) {
        if (!period_) return;
        const PaceClock::time_point due = next_.value_or(asked) + *period_;
        next_ = std::max({due, asked + *period_ - forgiven(), returned + dmx512::least_break_to_break});
    }

private:
    // A wake-up late by up to a sixteenth of a period, 1 ms at most, keeps the deadlines; one later
    // than that is a stall, and the deadlines move.
    PaceClock::duration forgiven() const {
        return std::min<PaceClock::duration>(*period_ / 16, std::chrono::milliseconds(1));
    }

    std::optional<PaceClock::duration> period_;
    std::optional<PaceClock::time_point> next_;
};
