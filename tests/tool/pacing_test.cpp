// The tool's waits: a break held a period after the one before, as it really began, and a wait
// that hears a key press within its interval however long it is.
#include "dmx/pacing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(Pacing, WithoutAPeriodNeverHoldsABreak) {
    Pacing pacing(std::nullopt);
    pacing.break_began(PaceClock::now(), PaceClock::now());
    EXPECT_FALSE(pacing.next_break());
}

struct Break {
    PaceClock::duration asked, call;  // when it was asked for, from the first; how long the call took
};

struct Began {
    const char *name;
    PaceClock::duration period;
    std::vector<Break> breaks;
    PaceClock::duration next;  // when the break after them may begin, from the first
};

std::ostream &operator<<(std::ostream &out, const Began &began) { return out << began.name; }

class PacedBreak : public testing::TestWithParam<Began> {};

TEST_P(PacedBreak, HoldsTheNextOneAsItsLastReallyBegan) {
    const Began &began = GetParam();
    Pacing pacing(began.period);
    EXPECT_FALSE(pacing.next_break());
    const PaceClock::time_point first = PaceClock::now();
    for (const Break &done : began.breaks) pacing.break_began(first + done.asked, first + done.asked + done.call);
    EXPECT_EQ(pacing.next_break(), first + began.next);
}

constexpr PaceClock::duration least = dmx512::least_break_to_break;

// At a rate the breaks are due a period apart, a wake-up a little late keeping the deadlines, so
// that the rate does not drift; a break that began late by more moves them, and the next comes a
// period after it, less the 1 ms forgiven, not at once to catch up. DMX512's least counts from the
// call's return.
INSTANTIATE_TEST_SUITE_P(
    Breaks, PacedBreak,
    testing::Values(
        Began{"ARate", milliseconds(50), {{{}, microseconds(300)}}, milliseconds(50)},
        Began{"ARateWokenALittleLate",
              milliseconds(50),
              {{{}, microseconds(300)}, {milliseconds(50) + microseconds(900), microseconds(300)}},
              milliseconds(100)},
        Began{"ARateAfterAStall",
              milliseconds(50),
              {{{}, microseconds(300)}, {milliseconds(2000), microseconds(300)}},
              milliseconds(2049)},
        Began{"ARateWhoseCallTookLong", milliseconds(50), {{{}, milliseconds(49)}}, milliseconds(49) + least},
        Began{"ShortFrames", least, {{{}, microseconds(300)}}, microseconds(300) + least},
        Began{"ShortFramesOfAQuickCall", least, {{{}, PaceClock::duration::zero()}}, least}),
    [](const testing::TestParamInfo<Began> &info) { return info.param.name; });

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
