// How the output leaves: whole messages at once on a character device, held until the end
// otherwise, with the same text either way; what a run does when it cannot leave, and when a
// standard stream is closed at the start.
#include "expected.h"

#include <csignal>
#include <gtest/gtest.h>

namespace tool_test {
namespace {

const std::string failure = "SetCommBreak failed!\n";

struct Destination {
    const char *name;
    Output output;
};

std::ostream &operator<<(std::ostream &out, const Destination &destination) { return out << destination.name; }

void expect_the_same_text(Output output) {
    RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@4"}}, .output = output});
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(4) + text(failure));
    EXPECT_EQ(run.exit_status, 255);
}

class OutputTo : public testing::TestWithParam<Destination> {};

TEST_P(OutputTo, HasTheSameTextAndProgressSplitByCr) { expect_the_same_text(GetParam().output); }

INSTANTIATE_TEST_SUITE_P(Destinations, OutputTo,
                         testing::Values(Destination{"File", Output::file}, Destination{"Pipe", Output::pipe}));

TEST(OutputOnACharacterDevice, HasTheSameTextAndProgressSplitByCr) { expect_the_same_text(Output::terminal); }

TEST(OutputOnACharacterDevice, LeavesOneWritePerMessage) {
    RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@3"}}, .output = Output::terminal, .under_strace = true});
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
        RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@3"}}, .output = output, .under_strace = true});
        EXPECT_EQ(run.writes_to_output, std::vector<std::string>{set_up_text() + progress_up_to(3) + text(failure)});
    }
}

TEST(OutputOnACharacterDevice, ShowsTheProgressWhileTheRunGoesOn) {
    // Paced, the third frame is still leaving when the second progress line must already be visible.
    RunResult run = run_tool(
        {.scenario = {{"PACING", "on"}}, .output = Output::terminal, .cues = {{.frames = 2, .signal = SIGTERM}}});
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.output.rfind(set_up_text() + progress_up_to(2), 0), 0u) << run.output;
}

struct Unwritable {
    const char *name;
    Output output;
    std::vector<int> ignored_signals;
    std::string error;
    std::string windows_error;  // the system's text for it, as wine has it
};

std::ostream &operator<<(std::ostream &out, const Unwritable &unwritable) { return out << unwritable.name; }

class UnwritableOutput : public testing::TestWithParam<Unwritable> {};

// The run itself goes on as ever; only its status and one line on standard error tell.
TEST_P(UnwritableOutput, FailsTheRunNamedOnStandardError) {
    const Unwritable &output = GetParam();
    const std::string report =
        text("Can't write output: " + (windows_build() ? output.windows_error : output.error) + "\n");
    RunResult none =
        run_tool({.scenario = {{"DEVICES", ""}}, .output = output.output, .ignored_signals = output.ignored_signals});
    EXPECT_EQ(none.exit_status, 255);
    EXPECT_EQ(none.errors, report);
    EXPECT_EQ(operations_of(none.calls), std::vector<std::string>{"FT_ListDevices"});
    RunResult failing = run_tool(
        {.scenario = {{"FAIL", "setbreak@4"}}, .output = output.output, .ignored_signals = output.ignored_signals});
    EXPECT_EQ(failing.exit_status, 255);
    EXPECT_EQ(failing.errors, report);
    EXPECT_EQ(operations_of(failing.calls), calls_for_frames(3, {"FT_W32_SetCommBreak"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    testing::Values(
        Unwritable{"Full", Output::full, {}, "No space left on device", "Disk full."},
        Unwritable{"PipeWithoutReader", Output::pipe_without_reader, {SIGPIPE}, "Broken pipe", "Pipe not connected."}));

struct Closed {
    const char *name;
    std::vector<int> descriptors;
};

std::ostream &operator<<(std::ostream &out, const Closed &closed) { return out << closed.name; }

class ClosedStandardStream : public testing::TestWithParam<Closed> {};

// Whatever the driver opens must not take the place of a closed standard stream, and its text.
TEST_P(ClosedStandardStream, TakesNoFileTheDriverOpens) {
    RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@4"}}, .closed_descriptors = GetParam().descriptors});
    for (const std::string &line : run.record)
        EXPECT_TRUE(line.rfind("FT_", 0) == 0 || line.rfind("line ", 0) == 0) << line;
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(3, {"FT_W32_SetCommBreak"}));
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStandardStream,
                         testing::Values(Closed{"Output", {1}}, Closed{"OutputAndErrors", {1, 2}},
                                         Closed{"All", {0, 1, 2}}));

// `dmxtest >&-`: output nobody asked for is no failure of the run. On Windows, as its notes say, a
// missing standard output counts as output that could not be written.
TEST(ClosedStandardOutput, IsNoFailureOfTheRunButOnWindows) {
    RunResult run = run_tool({.scenario = {{"DEVICES", ""}}, .closed_descriptors = {1}});
    EXPECT_EQ(run.exit_status, windows_build() ? 255 : 0);
    EXPECT_EQ(run.errors, windows_build() ? text("Can't write output: Invalid handle.\n") : "");
    EXPECT_EQ(operations_of(run.calls), std::vector<std::string>{"FT_ListDevices"});
}

}  // namespace
}  // namespace tool_test
