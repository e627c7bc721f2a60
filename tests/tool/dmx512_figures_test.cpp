// DMX512-A's figures as the standard writes them. The tool, its drivers and their tests read them
// from one header, so a wrong figure there would move the product and its tests together; here
// each is written out once more.
#include "app/command_line.h"
#include "driver/common/dmx512.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;

TEST(Dmx512Figures, AreTheStandards) {
    EXPECT_EQ(dmx512::bit_rate, 250000u);
    EXPECT_EQ(dmx512::data_bits, 8u);
    EXPECT_EQ(dmx512::stop_bits, 2u);
    EXPECT_EQ(dmx512::bit_time, microseconds(4));
    EXPECT_EQ(dmx512::byte_time, microseconds(44));
    EXPECT_EQ(dmx512::most_slots, 512u);
    EXPECT_EQ(dmx512::largest_frame, 513u);
    EXPECT_EQ(dmx512::null_start_code, 0);
    EXPECT_EQ(dmx512::least_break, microseconds(92));
    EXPECT_EQ(dmx512::least_mark_after_break, microseconds(12));
    EXPECT_EQ(dmx512::least_break_to_break, microseconds(1204));
    EXPECT_EQ(dmx512::receiver_least_break, microseconds(88));
    EXPECT_EQ(dmx512::receiver_least_mark_after_break, microseconds(8));
}

TEST(Dmx512Figures, AWholeFrameTakesItsBytesAndItsBreak) {
    EXPECT_EQ(dmx512::least_period(microseconds(92), microseconds(12), 512), microseconds(92 + 12 + 513 * 44));
    // 24 slots at the least break and mark take exactly the least time from break to break.
    EXPECT_EQ(dmx512::least_period(microseconds(92), microseconds(12), 24), microseconds(1204));
    EXPECT_EQ(dmx512::least_period(microseconds(92), microseconds(12), 1), microseconds(1204));
}

TEST(OptionRanges, AreWhatTheHelpSays) {
    EXPECT_EQ(option_range::most_microseconds, 1000000);
    EXPECT_EQ(option_range::least_pattern_time, microseconds(100000));
    EXPECT_EQ(option_range::most_pattern_time, microseconds(60000000));
    EXPECT_EQ(most_rate(Transmission{}), 44u);
}

}  // namespace
