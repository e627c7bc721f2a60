// Waits of the transmit loop that a person asked for: a longer break or mark after break, and a
// frame rate. Without them nothing waits, and the driver and the line set the pace.
#pragma once

#include "driver/common/wait.h"

#include <optional>

using PaceClock = ftd2xx_common::WaitClock;

// Begins frames on absolute deadlines, one period apart, so that late wake-ups never add up. A
// frame that cannot begin on time begins at once and the next deadline follows from it: a late
// frame is no reason for a burst.
class Pacing {
public:
    explicit Pacing(std::optional<PaceClock::duration> period) : period_(period) {}

    bool paced() const { return period_.has_value(); }

    // Waits until the next frame may begin; returns the moment it begins.
    PaceClock::time_point begin_frame();

private:
    std::optional<PaceClock::duration> period_;
    std::optional<PaceClock::time_point> due_;
};
