// Waits of the transmit loop that a person asked for: a longer break or mark after break, and a
// frame rate. Without them nothing waits, and the driver and the line set the pace.
#pragma once

#include "driver/common/wait.h"

#include <optional>

using PaceClock = ftd2xx_common::WaitClock;

// Holds each break at least a period after the one before, counted from when that break had
// really begun: the moment the call that began it returned, however late that came. A late or
// stalled frame is thus never followed by one that comes sooner to catch up.
class Pacing {
public:
    explicit Pacing(std::optional<PaceClock::duration> period) : period_(period) {}

    bool paced() const { return period_.has_value(); }

    // The earliest moment the next break may begin; none when it may begin at once.
    std::optional<PaceClock::time_point> next_break() const { return next_; }

    // The break of a frame had begun by `moment`.
    void break_began(PaceClock::time_point moment) {
        if (period_) next_ = moment + *period_;
    }

private:
    std::optional<PaceClock::duration> period_;
    std::optional<PaceClock::time_point> next_;
};
