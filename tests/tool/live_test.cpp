// What a live run's keys make of its frames: the levels they move, a pattern held, a walk stepped.
#include "dmx/live.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct Steered {
    const char *name;
    const char *channels;  // at the value 100
    Pattern pattern;
    std::vector<LiveKey> keys;
    std::vector<std::pair<unsigned, unsigned>> levels;  // channel, level afterwards
    unsigned shown;                                     // the level the progress line shows
    bool held;
    long long steps;
};

std::ostream &operator<<(std::ostream &out, const Steered &steered) { return out << steered.name; }

class Steering : public testing::TestWithParam<Steered> {};

TEST_P(Steering, MovesWhatIsLitAndHoldsThePattern) {
    const Steered &steered = GetParam();
    FrameContent content;
    content.value = 100;
    content.chosen = *parse_channels(steered.channels, dmx512::most_slots, content.value);
    content.pattern = steered.pattern;
    LiveSteering steering(content);
    for (LiveKey key : steered.keys) EXPECT_TRUE(steering.take(key));
    for (const auto &[channel, level] : steered.levels)
        EXPECT_EQ(steering.content().chosen.levels[channel - 1], level) << "channel " << channel;
    EXPECT_EQ(steering.level(), steered.shown);
    EXPECT_EQ(steering.held(), steered.held);
    EXPECT_EQ(steering.take_steps(), steered.steps);
    EXPECT_EQ(steering.take_steps(), 0);
}

using enum LiveKey;

// Channels at 0 on the command line stay dark: the keys move what is lit, or every chosen channel
// when nothing is. Levels stop at 0 and 255.
INSTANTIATE_TEST_SUITE_P(
    Keys, Steering,
    testing::Values(
        Steered{"UpAndDown", "1-3", Pattern::steady, {up, up, down_ten}, {{1, 92}, {3, 92}, {4, 0}}, 92, false, 0},
        Steered{"WhatIsLitAlone",
                "1-4=0,2=200,3",
                Pattern::steady,
                {up_ten, up_ten, up_ten, up_ten, up_ten, up_ten},
                {{1, 0}, {2, 255}, {3, 160}, {4, 0}},
                255,
                false,
                0},
        Steered{"ZeroThenUp", "5", Pattern::steady, {zero, up}, {{5, 1}}, 1, false, 0},
        Steered{"NothingLit", "5=0,6=0", Pattern::steady, {up}, {{5, 1}, {6, 1}}, 1, false, 0},
        Steered{"FullThenDownTen", "5,6=7", Pattern::steady, {full, down_ten}, {{5, 245}, {6, 245}}, 245, false, 0},
        Steered{"StopsAtZero", "5=3", Pattern::steady, {down_ten, down}, {{5, 0}}, 0, false, 0},
        Steered{"HoldAndGoOn", "5", Pattern::ramp, {hold, hold, hold}, {}, 100, true, 0},
        Steered{"NoHoldOfASteadyRun", "5", Pattern::steady, {hold}, {}, 100, false, 0},
        Steered{"StepsHoldTheWalk", "5-9", Pattern::walk, {next, next, previous, next}, {}, 100, true, 2},
        Steered{"StepsOnlyAWalk", "5-9", Pattern::ramp, {next, previous}, {}, 100, false, 0}),
    [](const testing::TestParamInfo<Steered> &info) { return info.param.name; });

TEST(Steering, StopsOnStopAlone) {
    LiveSteering steering{FrameContent{}};
    EXPECT_TRUE(steering.take(LiveKey::none));
    EXPECT_FALSE(steering.take(LiveKey::stop));
}

}  // namespace
