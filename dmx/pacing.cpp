/*
 * Spaces frame starts a period apart, counting afresh from now when a deadline has already passed.
 */
#include "dmx/pacing.h"

PaceClock::time_point Pacing::begin_frame() {
    const PaceClock::time_point now = PaceClock::now();
    if (!period_) return now;
    if (!due_ || now > *due_)
        due_ = now;
    else
        ftd2xx_common::wait_until(*due_);
    const PaceClock::time_point begin = *due_;
    *due_ += *period_;
    return begin;
}
