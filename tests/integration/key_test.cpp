// The key test on the tool's controlling terminal: a key press stops the run and stays waiting,
// and the terminal is left as it was found on every way out.
#include "expected.h"

#include <csignal>
#include <gtest/gtest.h>

namespace tool_test {
namespace {

// These are the closing calls of a run that a key stops, in order. The sequence is compared whole,
// so a close before the RTS call fails the test just as a missing call does.
const std::vector<std::string> stop_calls = {"FT_W32_EscapeCommFunction", "FT_W32_CloseHandle"};

// ASSERT_TRUE leaves only this helper, not the test that called it. It is needed before the two
// modes are dereferenced, because either may be absent.
void expect_terminal_as_found(const RunResult &run) {
    ASSERT_TRUE(run.modes_before && run.modes_after);
    EXPECT_TRUE(same_modes(*run.modes_before, *run.modes_after));
}

TEST(KeyPress, StopsTheRunWithRtsSetAndTheDeviceClosedAndStaysWaiting) {
    RunResult run = run_tool({.controlling_terminal = true, .typed_after_frames = "k", .frames_before_typing = 3});
    const unsigned frames = frames_in(run.calls);
    // The key is typed after three frames, but the run may send more before it sees the key. The
    // expected output and calls are therefore built from the frames counted in the log, with three
    // as the least.
    ASSERT_GE(frames, 3u);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(frames));
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(frames, stop_calls));
    // stop_calls holds bare names, so the argument and the result of the RTS call are checked
    // here, on the last call but one.
    EXPECT_EQ(run.calls.end()[-2], "FT_W32_EscapeCommFunction handle=1 function=3 SETRTS -> 1");
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

TEST(KeyPress, WaitingBeforeTheFirstTestStopsTheRunBeforeAnyFrame) {
    RunResult run = run_tool({.controlling_terminal = true, .typed_before_start = "k"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, set_up_text());
    // No frame is expected, so the closing calls follow the set-up calls directly, and the output
    // has no progress message.
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(0, stop_calls));
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

TEST(KeyPress, WhenSettingRtsAtTheStopFailsItsMessageFollowsTheProgress) {
    RunResult run = run_tool({.scenario = {{"FAIL", "setrts@1"}},
                              .controlling_terminal = true,
                              .typed_after_frames = "k",
                              .frames_before_typing = 1});
    const unsigned frames = frames_in(run.calls);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(frames) + text("EscapeCommFunction failed!\n"));
    // The list ends with the failed call: FT_W32_CloseHandle must not follow it.
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(frames, {"FT_W32_EscapeCommFunction"}));
    expect_terminal_as_found(run);
}

TEST(KeyPress, IsNotSeenByARunInTheBackgroundWhichTheTerminalNeverStops) {
    // The waiting key must not end this run, so the scenario does: the fifth break fails, after
    // the messages #0 to #4 are out.
    RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@5"}},
                              .controlling_terminal = true,
                              .in_background = true,
                              .typed_before_start = "k"});
    EXPECT_FALSE(run.stopped_by_terminal);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(5) + text("SetCommBreak failed!\n"));
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

struct Ending {
    const char *name;
    std::string typed;
    std::optional<int> sent;
    int signal;
};

std::ostream &operator<<(std::ostream &out, const Ending &ending) { return out << ending.name; }

class TerminatingSignal : public testing::TestWithParam<Ending> {};

// The one FT_W32_EscapeCommFunction call allowed comes from the set-up. A stop by key would add a
// second one and a close, so the counts of 1 and 0 show that the signal skipped that path. Ctrl-C
// is typed as a character, while the other two signals are sent.
TEST_P(TerminatingSignal, EndsTheRunAtOnceWithoutTheStopAndRestoresTheTerminal) {
    RunResult run = run_tool({.controlling_terminal = true,
                              .typed_after_frames = GetParam().typed,
                              .frames_before_typing = 2,
                              .signal_after_frames = GetParam().sent});
    EXPECT_EQ(run.signal, GetParam().signal);
    const std::vector<std::string> operations = operations_of(run.calls);
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "FT_W32_EscapeCommFunction"), 1);
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "FT_W32_CloseHandle"), 0);
    expect_terminal_as_found(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignal,
                         testing::Values(Ending{"CtrlC", "\x03", std::nullopt, SIGINT},
                                         Ending{"Termination", "", SIGTERM, SIGTERM},
                                         Ending{"HangUp", "", SIGHUP, SIGHUP}),
                         [](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tool_test
