// How the output leaves: whole messages at once on a character device, held until the end
// otherwise, with the same text either way.
#include "expected.h"

#include <gtest/gtest.h>

namespace tool_test {
namespace {

const std::string failure = "SetCommBreak failed!\n";

struct Destination {
    const char *name;
    Output output;
};

// GoogleTest prints a parameter through this operator. Without it, a failure would show the
// structure's raw bytes.
std::ostream &operator<<(std::ostream &out, const Destination &destination) { return out << destination.name; }

class OutputTo : public testing::TestWithParam<Destination> {};

// Failing the fourth break gives each run the same finite text, which is the set-up, the messages
// #0 to #3 and the failure. The three destinations can then be compared with one expected string.
TEST_P(OutputTo, CarriesTheSameTextWithProgressSeparatedOnlyByCarriageReturns) {
    RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@4"}}, .output = GetParam().output});
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(4) + text(failure));
    EXPECT_EQ(run.exit_status, 255);
}

INSTANTIATE_TEST_SUITE_P(Destinations, OutputTo,
                         testing::Values(Destination{"File", Output::file}, Destination{"Pipe", Output::pipe},
                                         Destination{"Terminal", Output::terminal}),
                         [](const testing::TestParamInfo<Destination> &info) { return std::string(info.param.name); });

TEST(OutputOnACharacterDevice, LeavesOneWritePerMessage) {
    // The trace keeps the writes apart, which the joined output would not show. Three set-up
    // lines, three progress messages and the failure must make exactly seven writes, in this
    // order.
    RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@3"}}, .output = Output::terminal, .traced = true});
    const std::vector<std::string> expected = {text("Number of devices: 1\n"),
                                               text("Device 0: Virtual DMX512 Interface\n"),
                                               text("Set DMX channel values to: 255\n"),
                                               progress(0),
                                               progress(1),
                                               progress(2),
                                               text(failure)};
    EXPECT_EQ(run.writes_to_output, expected);
}

TEST(OutputIntoAFileOrPipe, IsHeldUntilTheRunEnds) {
    for (Output output : {Output::file, Output::pipe}) {
        RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@3"}}, .output = output, .traced = true});
        // The expected vector has a single element, so the set-up, the progress and the failure
        // must leave in one write, in the order they were printed.
        EXPECT_EQ(run.writes_to_output, std::vector<std::string>{set_up_text() + progress_up_to(3) + text(failure)});
    }
}

TEST(OutputOnACharacterDevice, ShowsTheProgressWhileTheRunGoesOn) {
    // Paced, the third frame is still leaving when the second progress line must already be visible.
    RunResult run = run_tool({.scenario = {{"PACING", "on"}},
                              .output = Output::terminal,
                              .cues = {{.frames = 2, .signal = SIGTERM}}});
    EXPECT_EQ(run.signal, SIGTERM);
    // rfind with position 0 tests for a prefix. The signal may arrive after further messages, so
    // only the start of the output is fixed: the set-up and the messages #0 and #1.
    EXPECT_EQ(run.output.rfind(set_up_text() + progress_up_to(2), 0), 0u) << run.output;
}

}  // namespace
}  // namespace tool_test
