// Counts that never repeat in a run of any length: an unpaced run sends 2^32 frames in hours, and
// each of them makes several calls.
#include "driver/virtual/receiver_summary.h"
#include "driver/virtual/scenario.h"

#include "tests/common/text_files.h"
#include "tests/driver/virtual/one_byte_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace virtual_interface {
namespace {

constexpr std::uint64_t past_32_bits = std::uint64_t{1} << 32;

TEST(CallCounts, AFailureAtItsCallComesOnceOnlyPast32Bits) {
    Scenario scenario;
    scenario.failures["write"] = {1, 3};
    CallCounts calls;
    std::vector<bool> failed;
    for (int call = 0; call < 3; ++call) failed.push_back(count_call(calls, scenario, "write"));
    EXPECT_EQ(failed, (std::vector<bool>{true, false, true}));
    // The count as it stands after 2^32 - 1 calls: the next ones are 2^32, 2^32 + 1, ...
    calls["write"] = static_cast<CallNumber>(past_32_bits - 1);
    failed.clear();
    for (int call = 0; call < 4; ++call) failed.push_back(count_call(calls, scenario, "write"));
    EXPECT_EQ(failed, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(calls["write"], past_32_bits + 3);
}

// Frame numbers come from the line's count of breaks; the summary lists each by its own.
TEST(ReceiverSummaryOfALongRun, NumbersNoTwoFramesAlike) {
    using std::chrono::microseconds;
    const std::string path = LINE_TEST_OUTPUT_DIR "/LongRun.txt";
    {
        ReceiverSummary summary(path, 1);
        summary.frame(one_byte_frame(1));
        summary.frame(one_byte_frame(past_32_bits + 1, microseconds(40)));  // rejected, so listed
        summary.frame(one_byte_frame(past_32_bits + 2));                    // past the frames listed
        summary.run_ended(microseconds(2000));
    }
    std::vector<std::string> lines;
    for (const std::string &line : text_files::lines_of(text_files::read_file(path).value_or("")))
        lines.push_back(line.substr(0, line.find(" break=")));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "frame 1");
    EXPECT_EQ(lines[1], "frame 4294967297");
    EXPECT_EQ(lines[2].rfind("total frames=3 rejected=1 ", 0), 0u) << lines[2];
}

}  // namespace
}  // namespace virtual_interface
