// What a frame carries: the channels named, a walk's lit channel and a ramp's level, frame by
// frame from the time into the run.
#include "dmx/frame.h"
#include "dmx/channels.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

using std::chrono::microseconds;

struct ChannelsCase {
    const char *text;
    std::size_t slots;
    const char *listed;            // nullptr: refused
    const char *levels = nullptr;  // as levels_list gives them; nullptr: every one at the value, 77
};

std::ostream &operator<<(std::ostream &out, const ChannelsCase &c) { return out << '"' << c.text << '"'; }

class ChannelList : public testing::TestWithParam<ChannelsCase> {};

TEST_P(ChannelList, IsReadWithinTheSlotsWithEachLevel) {
    const ChannelsCase &c = GetParam();
    const std::optional<ChosenChannels> chosen = parse_channels(c.text, c.slots, 77);
    if (!c.listed) {
        EXPECT_FALSE(chosen) << channel_list(chosen->channels);
        return;
    }
    ASSERT_TRUE(chosen);
    EXPECT_EQ(channel_list(chosen->channels), c.listed);
    EXPECT_EQ(levels_list(*chosen), c.levels ? c.levels : std::string(c.listed) + " at 77");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ChannelList,
    testing::Values(ChannelsCase{"1-4,10,20-24", 512, "1-4,10,20-24"}, ChannelsCase{"24-20,1", 512, nullptr},
                    ChannelsCase{"10,3,4,2,1", 512, "1-4,10"}, ChannelsCase{"1-512", 512, "1-512"},
                    ChannelsCase{"512", 512, "512"}, ChannelsCase{"007", 512, "7"}, ChannelsCase{"0", 512, nullptr},
                    ChannelsCase{"513", 512, nullptr}, ChannelsCase{"24", 24, "24"}, ChannelsCase{"25", 24, nullptr},
                    ChannelsCase{"", 512, nullptr}, ChannelsCase{"1,", 512, nullptr}, ChannelsCase{",1", 512, nullptr},
                    ChannelsCase{"1-", 512, nullptr}, ChannelsCase{"-4", 512, nullptr},
                    ChannelsCase{"1-2-3", 512, nullptr}, ChannelsCase{" 1", 512, nullptr},
                    ChannelsCase{"+1", 512, nullptr}, ChannelsCase{"4294967297", 512, nullptr},
                    // Levels of their own, the later item's where they overlap; channels at 0
                    // are chosen but dark.
                    ChannelsCase{"1-512=0,5=255,7-9=128,12", 512, "1-512", "5 at 255; 7-9 at 128; 12 at 77"},
                    ChannelsCase{"7-9=128,8", 512, "7-9", "7,9 at 128; 8 at 77"}, ChannelsCase{"1-4=0", 512, "1-4", ""},
                    ChannelsCase{"3=255,1-4=1", 512, "1-4", "1-4 at 1"}, ChannelsCase{"5=256", 512, nullptr},
                    ChannelsCase{"5=", 512, nullptr}, ChannelsCase{"5=x", 512, nullptr},
                    ChannelsCase{"5=+1", 512, nullptr}, ChannelsCase{"5=-1", 512, nullptr},
                    ChannelsCase{"5==1", 512, nullptr}, ChannelsCase{"=5", 512, nullptr},
                    ChannelsCase{"5=1=2", 512, nullptr}, ChannelsCase{"5=0x10", 512, nullptr}));

FrameContent walking(const char *channels) {
    FrameContent content;
    content.value = 77;
    content.chosen = *parse_channels(channels, dmx512::most_slots, content.value);
    content.pattern = Pattern::walk;
    content.pattern_time = microseconds(100000);
    return content;
}

// The places of frames begun at these times into the run, one after another from the first.
std::vector<PatternPlace> places_at(const FrameContent &content, const std::vector<long long> &times) {
    std::vector<PatternPlace> places;
    PatternPlace place;
    for (long long elapsed : times) places.push_back(place = next_place(content, place, microseconds(elapsed)));
    return places;
}

struct WalkCase {
    const char *name;
    std::vector<long long> times;
    std::vector<unsigned> lit;
};

std::ostream &operator<<(std::ostream &out, const WalkCase &c) { return out << c.name; }

class Walk : public testing::TestWithParam<WalkCase> {};

// 0.1 s a channel round 3, 9 and 10: on time, each channel for its time in turn; late, the walk
// moves on one channel a frame until it has caught up, so that no channel is ever skipped.
TEST_P(Walk, LightsEachChannelInTurnAndSkipsNone) {
    const WalkCase &c = GetParam();
    const FrameContent content = walking("3,9-10");
    const std::vector<PatternPlace> places = places_at(content, c.times);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const unsigned channel = lit_channel(content, places[i]);
        EXPECT_EQ(channel, c.lit[i]) << "frame at " << c.times[i];
        FrameBuffer frame;
        ASSERT_EQ(build_frame(frame, content, places[i]), dmx512::largest_frame);
        for (unsigned slot = 1; slot <= dmx512::most_slots; ++slot)
            ASSERT_EQ(frame[slot], slot == channel ? 77 : 0) << "slot " << slot << " at " << c.times[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Walk,
    testing::Values(WalkCase{"OnTime", {0, 99999, 100000, 250000, 300000, 400000}, {3, 3, 9, 10, 3, 9}},
                    // One frame a second at 0.1 s a channel lit 1, 11, 21 where it should light each.
                    WalkCase{"FramesSlowerThanItsSteps", {0, 1'000'000, 2'000'000, 3'000'000}, {3, 9, 10, 3}},
                    WalkCase{"AfterAStall", {0, 100000, 2'000'000, 2'025'000, 2'050'000}, {3, 9, 10, 3, 9}}),
    [](const testing::TestParamInfo<WalkCase> &info) { return info.param.name; });

struct RampCase {
    const char *name;
    long long round;
    std::vector<long long> times;
    std::vector<unsigned> levels;
};

std::ostream &operator<<(std::ostream &out, const RampCase &c) { return out << c.name; }

class Ramp : public testing::TestWithParam<RampCase> {};

// Up to 200 over the first half of the round and down over the other, rounded to the nearest
// level; the first frame past the top or the bottom carries it exactly, so that a ramp whose
// frames fall between never misses its ends.
TEST_P(Ramp, RisesAndFallsAndReachesBothEnds) {
    const RampCase &c = GetParam();
    FrameContent content;
    content.value = 200;
    content.chosen = *parse_channels("2", dmx512::most_slots, content.value);
    content.pattern = Pattern::ramp;
    content.pattern_time = microseconds(c.round);
    const std::vector<PatternPlace> places = places_at(content, c.times);
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(ramp_level(content, places[i]), c.levels[i]) << "frame at " << c.times[i];
        FrameBuffer frame;
        build_frame(frame, content, places[i]);
        EXPECT_EQ(frame[2], c.levels[i]);
        EXPECT_EQ(frame[1] + frame[3], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Ramp,
    testing::Values(
        RampCase{"OnItsSteps",
                 1'000'000,
                 {0, 250000, 500000, 750000, 999999, 1'000'000, 1'002'500, 1'500'000},
                 {0, 100, 200, 100, 0, 0, 1, 200}},
        // 0.5 and 199.5 rounded to the nearest level, not down.
        RampCase{"RoundedToTheNearest", 400'000, {0, 500, 199'500}, {0, 1, 200}},
        // 44 frames a second over 2 s never land on the top or the bottom.
        RampCase{"FramesBetweenItsEnds", 2'000'000, {0, 977'000, 1'022'000, 1'977'000, 2'022'000}, {0, 195, 200, 5, 0}},
        // Just short of the top, 199.6 rounds to 200: the frame past it need not carry the top
        // again, and goes on down.
        RampCase{"AnEndReachedJustBefore", 1'000'000, {0, 499'000, 520'000}, {0, 200, 192}},
        RampCase{"AfterAStallPastBothEnds", 1'000'000, {0, 100'000, 1'700'000, 1'800'000}, {0, 40, 200, 80}}),
    [](const testing::TestParamInfo<RampCase> &info) { return info.param.name; });

struct LevelsCase {
    const char *name;
    const char *channels;
    unsigned footprint;
    std::size_t slots;
    std::vector<std::map<unsigned, unsigned>> steps;  // each walk step's lit slots and levels
};

std::ostream &operator<<(std::ostream &out, const LevelsCase &c) { return out << c.name; }

class WalkAtLevels : public testing::TestWithParam<LevelsCase> {};

// Each channel at its own level; with a footprint, a fixture a step from the lowest channel
// chosen, up by the footprint to the frame's last slot and round again, each fixture's channels at
// the first fixture's levels.
TEST_P(WalkAtLevels, LightsEachStepAtItsLevels) {
    const LevelsCase &c = GetParam();
    FrameContent content = walking(c.channels);
    content.slots = c.slots;
    content.chosen = *parse_channels(c.channels, c.slots, content.value);
    content.footprint = c.footprint;
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
        PatternPlace place;
        place.walk_step = step;
        FrameBuffer frame;
        ASSERT_EQ(build_frame(frame, content, place), 1 + c.slots);
        std::map<unsigned, unsigned> lit;
        for (unsigned slot = 1; slot <= c.slots; ++slot)
            if (frame[slot]) lit[slot] = frame[slot];
        EXPECT_EQ(lit, c.steps[step]) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WalkAtLevels,
    testing::Values(
        LevelsCase{"OneChannelEach", "3=200,9-10", 0, 512, {{{3, 200}}, {{9, 77}}, {{10, 77}}, {{3, 200}}}},
        LevelsCase{"Fixtures",
                   "1-4=0,1=255,4=100",
                   4,
                   12,
                   {{{1, 255}, {4, 100}}, {{5, 255}, {8, 100}}, {{9, 255}, {12, 100}}, {{1, 255}, {4, 100}}}},
        // The last fixture is cut at the frame's end; the first starts at the lowest chosen.
        LevelsCase{"FixturesFromTheLowestChosen",
                   "3,5=9",
                   3,
                   10,
                   {{{3, 77}, {5, 9}}, {{6, 77}, {8, 9}}, {{9, 77}}, {{3, 77}, {5, 9}}}}),
    [](const testing::TestParamInfo<LevelsCase> &info) { return info.param.name; });

// Each channel from 0 to its own level and back.
TEST(Ramp, TakesEachChannelToItsOwnLevel) {
    FrameContent content;
    content.value = 200;
    content.chosen = *parse_channels("2,3=100", dmx512::most_slots, content.value);
    content.pattern = Pattern::ramp;
    content.pattern_time = microseconds(1'000'000);
    const std::pair<long long, std::pair<unsigned, unsigned>> levels[] = {{0, {0, 0}},
                                                                          {250'000, {100, 50}},
                                                                          {500'000, {200, 100}},
                                                                          {750'000, {100, 50}}};
    for (const auto &[elapsed, expected] : levels) {
        PatternPlace place;
        place.ramp_height = ramp_height(content, microseconds(elapsed));
        FrameBuffer frame;
        build_frame(frame, content, place);
        EXPECT_EQ(std::make_pair(unsigned{frame[2]}, unsigned{frame[3]}), expected) << elapsed;
    }
}

TEST(Frame, OfTheDefaultsIsStartCodeZeroAnd512SlotsOfTheValue) {
    FrameContent content;
    content.value = 9;
    content.chosen = every_channel(dmx512::most_slots, 9);
    FrameBuffer frame;
    ASSERT_EQ(build_frame(frame, content), 513u);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(std::count(frame + 1, frame + 513, 9), 512);
}

TEST(Frame, OfFewerSlotsCarriesOnlyThoseBehindItsStartCode) {
    FrameContent content;
    content.start_code = 0xcc;
    content.slots = 3;
    content.chosen = every_channel(3, 255);
    FrameBuffer frame;
    ASSERT_EQ(build_frame(frame, content, {}), 4u);
    EXPECT_EQ(std::vector<int>(frame, frame + 4), (std::vector<int>{0xcc, 255, 255, 255}));
}

}  // namespace
