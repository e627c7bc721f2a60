// What a frame carries, `elapsed` into the run: the channels named, a walk's lit channel and a
// ramp's level.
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

TEST(Walk, LightsEachChannelForItsTimeInTurn) {
    const FrameContent content = walking("3,9-10");
    const std::pair<long long, unsigned> lit_at[] = {{0, 3},       {99999, 3},  {100000, 9},
                                                     {250000, 10}, {300000, 3}, {1'000'000'000, 9}};
    for (const auto &[elapsed, channel] : lit_at) {
        EXPECT_EQ(walked_channel(content, microseconds(elapsed)), channel) << elapsed;
        FrameBuffer frame;
        ASSERT_EQ(build_frame(frame, content, microseconds(elapsed)), dmx512::largest_frame);
        for (unsigned slot = 1; slot <= dmx512::most_slots; ++slot)
            ASSERT_EQ(frame[slot], slot == channel ? 77 : 0) << "slot " << slot << " at " << elapsed;
    }
}

TEST(Ramp, RisesOverHalfTheRoundAndFallsOverTheOther) {
    FrameContent content;
    content.value = 200;
    content.channels = *parse_channels("2", dmx512::most_slots);
    content.pattern = Pattern::ramp;
    content.pattern_time = microseconds(1'000'000);
    const std::pair<long long, unsigned> levels[] = {{0, 0},      {250000, 100},  {500000, 200},  {750000, 100},
                                                     {999999, 0}, {1'000'000, 0}, {1'002'500, 1}, {1'500'000, 200}};
    for (const auto &[elapsed, level] : levels) {
        EXPECT_EQ(ramp_level(content, microseconds(elapsed)), level) << elapsed;
        FrameBuffer frame;
        build_frame(frame, content, microseconds(elapsed));
        EXPECT_EQ(frame[2], level);
        EXPECT_EQ(frame[1] + frame[3], 0);
    }
}

TEST(Frame, OfTheDefaultsIsStartCodeZeroAnd512SlotsOfTheValue) {
    FrameContent content;
    content.value = 9;
    FrameBuffer frame;
    ASSERT_EQ(build_frame(frame, content, microseconds(123)), 513u);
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
