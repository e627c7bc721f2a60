// The tool's waits: a break held a period after the one before it really began, and a wait that
// hears a key press within its interval however long it is.
#include "dmx/pacing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

namespace {

using std::chrono::milliseconds;

TEST(Pacing, WithoutAPeriodNeverHoldsABreak) {
    Pacing pacing(std::nullopt);
    pacing.break_began(PaceClock::now());
    EXPECT_FALSE(pacing.next_break());
}

// A break that began late, after a stall, moves the next one as far: no frame comes sooner to
// make up for it.
TEST(Pacing, HoldsTheNextBreakAPeriodAfterTheLastBegan) {
    constexpr PaceClock::duration period = milliseconds(50);
    Pacing pacing(period);
    EXPECT_FALSE(pacing.next_break());
    const PaceClock::time_point first = PaceClock::now();
    pacing.break_began(first);
    EXPECT_EQ(pacing.next_break(), first + period);
    const PaceClock::time_point stalled = first + 40 * period + milliseconds(7);
    pacing.break_began(stalled);
    EXPECT_EQ(pacing.next_break(), stalled + period);
}

std::atomic<int> asked{0};
std::atomic<int> give_up_at{0};

bool give_up_when_asked_enough() { return ++asked >= give_up_at; }

struct Listening {
    const char *name;
    int give_up_at;  // the ask that says give up; 0: never
    bool waited_out;
};

std::ostream &operator<<(std::ostream &out, const Listening &listening) { return out << listening.name; }

class ListeningWait : public testing::TestWithParam<Listening> {};

// Half a second, asked every 10 ms: a give-up ends it at that ask, well before the moment; none
// lets it run to the moment and not before.
TEST_P(ListeningWait, EndsAtTheFirstGiveUpOrAtItsMoment) {
    const Listening &listening = GetParam();
    asked = 0;
    give_up_at = listening.give_up_at ? listening.give_up_at : 1'000'000;
    const PaceClock::time_point start = PaceClock::now(), moment = start + milliseconds(500);
    const bool waited_out = ftd2xx_common::wait_until(moment, milliseconds(10), give_up_when_asked_enough);
    const PaceClock::time_point end = PaceClock::now();
    EXPECT_EQ(waited_out, listening.waited_out);
    if (listening.waited_out) {
        EXPECT_GE(end, moment);
        // Asked all along, not only at the start: 49 times when each sleep ends on time, and
        // still more than a few when load makes every sleep late.
        EXPECT_GE(asked, 5);
    } else {
        EXPECT_EQ(asked, listening.give_up_at);
        // Asked 10 ms apart at most: the third ask comes at most 20 ms in, whatever the load's
        // overshoot beyond it; 250 ms separates it from a wait that went on to its moment.
        EXPECT_LT(end, start + milliseconds(250));
    }
}

INSTANTIATE_TEST_SUITE_P(Asks, ListeningWait,
                         testing::Values(Listening{"AtOnce", 1, false}, Listening{"AtTheThirdAsk", 3, false},
                                         Listening{"Never", 0, true}),
                         [](const testing::TestParamInfo<Listening> &info) { return info.param.name; });

}  // namespace
