// What a frame carries: the channels named, a walk's lit channel and a ramp's level, frame by
// frame from the time into the run.
#include "dmx/frame.h"
#include "dmx/channels.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using std::chrono::microseconds;

struct ChannelsCase {
    const char *text;
    std::size_t slots;
    const char *listed;  // nullptr: refused
};

std::ostream &operator<<(std::ostream &out, const ChannelsCase &c) { return out << '"' << c.text << '"'; }

class ChannelList : public testing::TestWithParam<ChannelsCase> {};

TEST_P(ChannelList, IsReadWithinTheSlots) {
    const ChannelsCase &c = GetParam();
    const std::optional<Channels> channels = parse_channels(c.text, c.slots);
    if (!c.listed) {
        EXPECT_FALSE(channels) << channel_list(*channels);
        return;
    }
    ASSERT_TRUE(channels);
    EXPECT_EQ(channel_list(*channels), c.listed);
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
                    ChannelsCase{"+1", 512, nullptr}, ChannelsCase{"4294967297", 512, nullptr}));

FrameContent walking(const char *channels) {
    FrameContent content;
    content.value = 77;
    content.channels = *parse_channels(channels, dmx512::most_slots);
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
    content.channels = *parse_channels("2", dmx512::most_slots);
    content.pattern = Pattern::ramp;
    content.pattern_time = microseconds(c.round);
    const std::vector<PatternPlace> places = places_at(content, c.times);
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].ramp_level, c.levels[i]) << "frame at " << c.times[i];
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

TEST(Frame, OfTheDefaultsIsStartCodeZeroAnd512SlotsOfTheValue) {
    FrameContent content;
    content.value = 9;
    FrameBuffer frame;
    ASSERT_EQ(build_frame(frame, content), 513u);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(std::count(frame + 1, frame + 513, 9), 512);
}

TEST(Frame, OfFewerSlotsCarriesOnlyThoseBehindItsStartCode) {
    FrameContent content;
    content.start_code = 0xcc;
    content.slots = 3;
    content.channels = first_channels(3);
    FrameBuffer frame;
    ASSERT_EQ(build_frame(frame, content, {}), 4u);
    EXPECT_EQ(std::vector<int>(frame, frame + 4), (std::vector<int>{0xcc, 255, 255, 255}));
}

}  // namespace
