// Frames begun on deadlines one period apart: a late frame begins at once, and the frames after
// it keep their period instead of bursting to catch up.
#include "dmx/pacing.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using std::chrono::milliseconds;

TEST(Pacing, WithoutAPeriodNeverWaits) {
    Pacing pacing(std::nullopt);
    const PaceClock::time_point before = PaceClock::now();
    const PaceClock::time_point begin = pacing.begin_frame();
    EXPECT_GE(begin, before);
    EXPECT_LE(begin, PaceClock::now());
}

TEST(Pacing, ALateFrameBeginsAtOnceAndTheNextAPeriodAfterIt) {
    constexpr PaceClock::duration period = milliseconds(50);
    Pacing pacing(period);
    const PaceClock::time_point first = pacing.begin_frame();
    EXPECT_GE(pacing.begin_frame(), first + period);
    // Three periods late: no deadline already past is kept.
    std::this_thread::sleep_for(3 * period);
    const PaceClock::time_point before_late = PaceClock::now();
    const PaceClock::time_point late = pacing.begin_frame();
    EXPECT_GE(late, before_late);
    const PaceClock::time_point next = pacing.begin_frame();
    EXPECT_EQ(next, late + period);
    EXPECT_GE(PaceClock::now(), late + period);
}

}  // namespace
