// The key test on the tool's controlling terminal: a key press stops the run and stays waiting,
// and the terminal is left as it was found on every way out.
#include "expected.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace tool_test {
namespace {

// What an orderly stop adds after the last whole frame: RTS is set, then the handle closed. The
// set-up calls end with an FT_W32_EscapeCommFunction of their own, so a run stopped this way
// records that operation twice.
const std::vector<std::string> stop_calls = {"FT_W32_EscapeCommFunction", "FT_W32_CloseHandle"};

TEST(KeyPress, StopsWithRtsSetDeviceClosedKeyLeftWaiting) {
    RunResult run = run_tool({.controlling_terminal = true, .cues = {{.frames = 3, .typed = "k"}}});
    // The key is typed after three frames, but more may go out before the tool sees it. The number
    // sent is therefore read back from the calls, and the expected output and calls are built from
    // it.
    const unsigned frames = frames_in(run.calls);
    ASSERT_GE(frames, 3u);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(frames));
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(frames, stop_calls));
    // The operation names alone cannot tell setting RTS from clearing it, so the last call but one
    // is compared as a whole line.
    EXPECT_EQ(run.calls.end()[-2], "FT_W32_EscapeCommFunction handle=1 function=3 SETRTS -> 1");
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

TEST(KeyPress, WaitingAtTheStartMeansNoFrame) {
    RunResult run = run_tool({.controlling_terminal = true, .typed_before_start = "k"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, set_up_text());
    // With no frames the expected calls are the eight of the set-up and the two of the stop: the
    // interface is opened and configured before the key is looked for, and still closed in order.
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(0, stop_calls));
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

struct Key {
    const char *name;
    std::string typed;
};

// Names the key in a failure message; the bytes typed are control characters and would not be
// readable there.
std::ostream &operator<<(std::ostream &out, const Key &key) { return out << key.name; }

class FlowControlKey : public testing::TestWithParam<Key> {};

// With the terminal's XON/XOFF output control on, Ctrl+S would stop the output, and the run with
// it, on the terminal; the keys would never reach the key test.
TEST_P(FlowControlKey, IsAKeyPressThatStopsTheRun) {
    // The output goes to the terminal too, since only there could output control hold it back. The
    // time limit bounds a run that Ctrl+S has brought to a standstill.
    RunResult run = run_tool({.output = Output::terminal,
                              .controlling_terminal = true,
                              .cues = {{.frames = 3, .typed = GetParam().typed}},
                              .limit = std::chrono::seconds(10)});
    const unsigned frames = frames_in(run.calls);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(frames));
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(frames, stop_calls));
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

// 0x13 is XOFF and 0x11 is XON, the two characters that a terminal with output control on keeps
// for itself instead of passing them to the reader.
INSTANTIATE_TEST_SUITE_P(Keys, FlowControlKey, testing::Values(Key{"CtrlS", "\x13"}, Key{"CtrlQ", "\x11"}));

TEST(KeyPress, StopsAsUsualThoughTheOutputFails) {
    RunResult run =
        run_tool({.output = Output::full, .controlling_terminal = true, .cues = {{.frames = 3, .typed = "k"}}});
    // The lost output decides the exit status and the one error line, but not the course of the
    // run: frames go on until the key, and the calls are those of any other stop. The output
    // itself is not compared, as none of it could be written.
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.errors, "Can't write output: No space left on device\n");
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(frames_in(run.calls), stop_calls));
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

TEST(KeyPress, FailedRtsAtTheStopFollowsTheProgress) {
    RunResult run = run_tool(
        {.scenario = {{"FAIL", "setrts@1"}}, .controlling_terminal = true, .cues = {{.frames = 1, .typed = "k"}}});
    const unsigned frames = frames_in(run.calls);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(frames) + text("EscapeCommFunction failed!\n"));
    // The failure hits the stop's call, not the set-up's, which has to succeed for any frame to go
    // out. No FT_W32_CloseHandle follows it: a failed stop exits with 255 straight after its
    // message.
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(frames, {"FT_W32_EscapeCommFunction"}));
    expect_terminal_as_found(run);
}

TEST(KeyPress, UnseenInTheBackgroundWhichIsNeverStopped) {
    // The waiting key must not end this run, so a failure at the fifth break does. Frames are
    // numbered from 0, and a frame's progress is printed before its break: the fifth break belongs
    // to frame #4, and progress_up_to(5) covers #0 to #4, though only four frames were completed.
    RunResult run = run_tool({.scenario = {{"FAIL", "setbreak@5"}},
                              .controlling_terminal = true,
                              .job = Job::background,
                              .typed_before_start = "k"});
    EXPECT_FALSE(run.stopped_by_terminal);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, set_up_text() + progress_up_to(5) + text("SetCommBreak failed!\n"));
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

struct LongWait {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<std::string> last_frame;  // the calls of the frame the key cut short
};

std::ostream &operator<<(std::ostream &out, const LongWait &wait) { return out << wait.name; }

class KeyInALongWait : public testing::TestWithParam<LongWait> {};

// The key comes 100 ms after the first frame went out, in a wait of the tool's own of a second:
// for the next frame's deadline, or during its break or its mark after break, which then ends
// there. The wait listens for a key every 10 ms; a key heard only once the wait is over would
// take 0.9 s or more, far beyond the 400 ms allowed here for a loaded machine.
TEST_P(KeyInALongWait, StopsTheRunAtOnce) {
    const LongWait &wait = GetParam();
    RunResult run = run_tool({.arguments = wait.arguments,
                              .scenario = {{"PACING", "on"}},
                              .controlling_terminal = true,
                              .cues = {{.frames = 1, .typed = "k", .after = std::chrono::milliseconds(100)}}});
    EXPECT_EQ(run.exit_status, 0);
    // Stops the test here when no time was measured, since the next line dereferences it.
    ASSERT_TRUE(run.last_cue_to_end);
    EXPECT_LT(*run.last_cue_to_end, std::chrono::milliseconds(400));
    // One whole frame, then what the second had done when the key came, then the stop. Unlike in
    // the tests above, the number of frames is fixed: the second one cannot be completed within
    // the 100 ms before the key.
    std::vector<std::string> calls = calls_for_frames(1);
    calls.insert(calls.end(), wait.last_frame.begin(), wait.last_frame.end());
    calls.insert(calls.end(), stop_calls.begin(), stop_calls.end());
    EXPECT_EQ(operations_of(run.calls), calls);
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

// Even a break cut short is cleared before the stop, so the line is not left in it.
// FT_W32_WriteFile is missing because the frame's bytes are given up.
const std::vector<std::string> cut_before_its_bytes = {"FT_W32_SetCommBreak", "FT_W32_ClearCommBreak"};

// Breaks and marks are in microseconds, so 1000000 is one second. With both that long, the key
// falls in the break, and the mark after it must be skipped as well to stay within 400 ms. At one
// frame a second the wait lies between frames, so the second frame has made no call at all.
INSTANTIATE_TEST_SUITE_P(
    Timings, KeyInALongWait,
    testing::Values(LongWait{"LowRate", {"--rate", "1"}, {}},
                    LongWait{"LongBreak", {"--break", "1000000"}, cut_before_its_bytes},
                    LongWait{"LongMark", {"--mab", "1000000"}, cut_before_its_bytes},
                    LongWait{"LongBreakAndMark", {"--break", "1000000", "--mab", "1000000"}, cut_before_its_bytes},
                    LongWait{"SlowWalk", {"--walk", "60", "--rate", "1"}, {}}),
    [](const testing::TestParamInfo<LongWait> &info) { return info.param.name; });

// A live run's keys, typed at the terminal once the frames before them went out: each changes
// the frames from the next one on, and none is left for the shell.
struct Steer {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<Cue> keys;  // the last one stops the run
    // What the summary's frames show, frame by frame from the first: the lit slots' levels.
    std::function<void(const std::vector<std::map<unsigned, unsigned>> &)> check;
};

std::ostream &operator<<(std::ostream &out, const Steer &steer) { return out << steer.name; }

class LiveKeys : public testing::TestWithParam<Steer> {};

// Runs the case with --live in front of its arguments and reads the levels sent from the summary
// file, as the recorded calls are only counted here. Each "frame " line becomes a map from slot to
// level, which the case's own check then judges.
TEST_P(LiveKeys, SteerTheFramesAndAreTaken) {
    const Steer &steer = GetParam();
    const OwnFile summary("summary.txt");
    std::vector<std::string> arguments = {"--live"};
    arguments.insert(arguments.end(), steer.arguments.begin(), steer.arguments.end());
    RunResult run = run_tool({.arguments = arguments,
                              .scenario = {{"PACING", "on"}, {"SUMMARY", summary.path}},
                              .controlling_terminal = true,
                              .cues = steer.keys,
                              .limit = std::chrono::seconds(20)});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    ASSERT_GE(run.calls.size(), 2u);
    EXPECT_EQ(run.calls.end()[-2], "FT_W32_EscapeCommFunction handle=1 function=3 SETRTS -> 1");
    // A plain run leaves the key that stopped it waiting; a live run reads its keys, the stopping
    // one included, so the expected count here is 0.
    EXPECT_EQ(run.keys_left_waiting, 0);
    expect_terminal_as_found(run);
    std::vector<std::map<unsigned, unsigned>> frames;
    for (const std::string &line : text_files::lines_in_file(summary.path)) {
        if (line.rfind("frame ", 0) != 0) continue;
        frames.push_back(
            text_files::lit_slots(text_files::fields_of(line).at("values")).value_or(std::map<unsigned, unsigned>{}));
    }
    // One summary line for each frame written; otherwise a frame's place in the list would not be
    // its place in the run, and the checks by index would mean nothing.
    ASSERT_EQ(frames.size(), frames_in(run.calls));
    steer.check(frames);
}

// The levels each frame's lit slots have, in runs: {level, ...} as they follow one another.
std::vector<std::map<unsigned, unsigned>> runs_of(const std::vector<std::map<unsigned, unsigned>> &frames) {
    std::vector<std::map<unsigned, unsigned>> runs;
    // Only neighbours are merged: frames at 100, 100, 101 give two entries, and a state that comes
    // back later is listed again. This keeps the checks independent of how many frames pass before
    // a key takes effect.
    for (const auto &frame : frames)
        if (runs.empty() || runs.back() != frame) runs.push_back(frame);
    return runs;
}

// The byte sequences a terminal sends for these keys. They all begin with the escape byte, which
// on its own is a stop key, as the end of WalkStepped shows, so the tool has to tell the two
// apart.
const char *const up = "\x1b[A", *const down = "\x1b[B", *const right = "\x1b[C", *const left = "\x1b[D",
                  *const page_up = "\x1b[5~";

// Keys are five frames or more apart, 125 ms at 40 frames a second, so that each one's effect
// shows in at least one frame before the next key changes it.
INSTANTIATE_TEST_SUITE_P(
    Keys, LiveKeys,
    testing::Values(Steer{"Levels",
                          {"--channels", "5", "--rate", "40", "100"},
                          {{.frames = 5, .typed = up},
                           {.frames = 10, .typed = page_up},
                           {.frames = 15, .typed = "0"},
                           {.frames = 20, .typed = "f"},
                           {.frames = 25, .typed = down},
                           {.frames = 30, .typed = "q"}},
                          [](const std::vector<std::map<unsigned, unsigned>> &frames) {
                              // From 100, Up adds 1 and Page Up 10, giving 101 and 111. "0"
                              // darkens the channel, which leaves the map empty because slots at 0
                              // are not lit; "f" goes to 255, and Down from there to 254.
                              EXPECT_EQ(runs_of(frames), (std::vector<std::map<unsigned, unsigned>>{{{5, 100}},
                                                                                                    {{5, 101}},
                                                                                                    {{5, 111}},
                                                                                                    {},
                                                                                                    {{5, 255}},
                                                                                                    {{5, 254}}}));
                          }},
                    Steer{"WalkStepped",
                          {"--walk", "60", "--channels", "5-8", "--rate", "40"},
                          {{.frames = 5, .typed = right},
                           {.frames = 10, .typed = right},
                           {.frames = 15, .typed = left},
                           {.frames = 20, .typed = left},
                           {.frames = 25, .typed = left},
                           {.frames = 30, .typed = "\x1b"}},
                          [](const std::vector<std::map<unsigned, unsigned>> &frames) {
                              // At 60 seconds a channel the walk does not move by itself within
                              // these 30 frames, under a second, so every step comes from a key.
                              // The third Left, pressed on 5, goes round to 8, the last channel
                              // chosen.
                              EXPECT_EQ(runs_of(frames), (std::vector<std::map<unsigned, unsigned>>{{{5, 255}},
                                                                                                    {{6, 255}},
                                                                                                    {{7, 255}},
                                                                                                    {{6, 255}},
                                                                                                    {{5, 255}},
                                                                                                    {{8, 255}}}));
                          }},
                    // Rising until held, and from a few frames after the key on the same level in every frame.
                    Steer{"RampHeld",
                          {"--ramp", "2", "--channels", "3", "--rate", "40"},
                          {{.frames = 10, .typed = " "}, {.frames = 25, .typed = "q"}},
                          [](const std::vector<std::map<unsigned, unsigned>> &frames) {
                              // The frames are looked up by index below, up to 18, and the lookups
                              // need slot 3 lit, which it is not at the ramp's start, where its
                              // level is 0. Rising to 255 in one second, it is near 13 at index 2
                              // and 32 at index 5.
                              ASSERT_GE(frames.size(), 25u);
                              EXPECT_LT(frames[2].at(3), frames[5].at(3));
                              EXPECT_LT(frames[5].at(3), frames[18].at(3));
                              // The space bar is pressed after ten frames; index 18 leaves the key
                              // some frames to take effect and is still well before the top, which
                              // comes about 40 frames in. A ramp not held would therefore differ
                              // from one frame to the next here.
                              for (std::size_t i = 18; i < frames.size(); ++i)
                                  EXPECT_EQ(frames[i], frames[18]) << "frame " << i + 1;
                          }}),
    [](const testing::TestParamInfo<Steer> &info) { return info.param.name; });

struct LiveEnding {
    const char *name;
    RunRequest request;  // the live run's own, but for --live and its terminal
    // A run that exits by itself has signal 0; one ended by a signal has exit status -1.
    int exit_status, signal;
};

std::ostream &operator<<(std::ostream &out, const LiveEnding &ending) { return out << ending.name; }

class LiveRunEnded : public testing::TestWithParam<LiveEnding> {};

// However a live run ends, the terminal has the modes it had, and keys typed and not yet taken
// (the "kk" typed at the end of the run here) are thrown away, so that none reaches the shell.
TEST_P(LiveRunEnded, LeavesTheTerminalAsFoundAndNoKeyForTheShell) {
    // A copy, since the parameter is const. The additions below keep what the case asks for:
    // --live goes before its arguments, and the pacing joins its scenario.
    RunRequest request = GetParam().request;
    request.arguments.insert(request.arguments.begin(), "--live");
    request.controlling_terminal = true;
    request.scenario["PACING"] = "on";
    const RunResult run = run_tool(request);
    EXPECT_EQ(run.exit_status, GetParam().exit_status) << run.errors;
    EXPECT_EQ(run.signal, GetParam().signal);
    EXPECT_EQ(run.keys_left_waiting, 0);
    expect_terminal_as_found(run);
}

// Ctrl+C is still turned into SIGINT by the terminal in a live run, not read as a key. After
// Ctrl+Z and the return to the foreground, "q" must work as before, which needs the live run's
// terminal modes set again.
INSTANTIATE_TEST_SUITE_P(
    Ways, LiveRunEnded,
    testing::Values(
        LiveEnding{"StopKey", {.cues = {{.frames = 3, .typed = "q"}}}, 0, 0},
        LiveEnding{"Frames", {.arguments = {"--frames", "5"}}, 0, 0},
        LiveEnding{"Failure", {.scenario = {{"FAIL", "setbreak@5"}}}, 255, 0},
        LiveEnding{"CtrlC", {.cues = {{.frames = 3, .typed = "\x03"}}}, -1, SIGINT},
        LiveEnding{"Termination",
                   {.cues = {{.frames = 3, .typed = "kk"}, {.frames = 3, .signal = SIGTERM}}},
                   -1,
                   SIGTERM},
        LiveEnding{"HangUp", {.cues = {{.frames = 3, .typed = "kk"}, {.frames = 3, .signal = SIGHUP}}}, -1, SIGHUP},
        LiveEnding{"CtrlZAndFg",
                   {.job = Job::foreground,
                    .cues = {{.frames = 3, .typed = "\x1a"}, {.frames = 6, .typed = "q"}},
                    .limit = std::chrono::seconds(10)},
                   0,
                   0}),
    [](const testing::TestParamInfo<LiveEnding> &info) { return info.param.name; });

TEST(LiveKeys, WithoutATerminalAreRefusedAndNothingIsSent) {
    const RunResult run = run_tool({.arguments = {"--live"}});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, text("dmxtest: --live takes its keys from a terminal (on Windows, a console), and there is "
                               "none; see dmxtest --help\n"));
    // The record is empty: the refusal comes before even the first query for interfaces, with
    // which other runs begin.
    EXPECT_EQ(run.record, std::vector<std::string>{});
}

struct Suspension {
    const char *name;
    Cue cue;
    bool terminal_as_found_at_the_stop;  // a stop that cannot be caught leaves our modes behind
};

std::ostream &operator<<(std::ostream &out, const Suspension &suspension) { return out << suspension.name; }

class Suspended : public testing::TestWithParam<Suspension> {};

// Stopped, then resumed in the foreground as `fg` does: afterwards a single key press still stops
// the run. Paced, so that the key comes well after the run went on.
TEST_P(Suspended, AndResumedTheRunStillStopsOnAKey) {
    RunResult run = run_tool({.scenario = {{"PACING", "on"}},
                              .controlling_terminal = true,
                              .job = Job::foreground,
                              .cues = {GetParam().cue, {.frames = 12, .typed = "k"}},
                              .limit = std::chrono::seconds(10)});
    // Exactly one stop is expected. A second entry would mean that the run was stopped again after
    // it had been resumed.
    EXPECT_EQ(run.found_modes_at_stops, std::vector<bool>{GetParam().terminal_as_found_at_the_stop});
    EXPECT_EQ(run.exit_status, 0);
    ASSERT_GE(run.calls.size(), 2u);
    EXPECT_EQ(run.calls.end()[-2], "FT_W32_EscapeCommFunction handle=1 function=3 SETRTS -> 1");
    EXPECT_EQ(operation_of(run.calls.back()), "FT_W32_CloseHandle");
    EXPECT_EQ(run.keys_left_waiting, 1);
    expect_terminal_as_found(run);
}

// Ctrl+Z sends SIGTSTP, which a process can catch to restore the terminal before it stops. SIGSTOP
// cannot be caught, so the modes are still the tool's during that stop; at the end of the run they
// must be as found in both cases.
INSTANTIATE_TEST_SUITE_P(Stops, Suspended,
                         testing::Values(Suspension{"CtrlZ", {.frames = 2, .typed = "\x1a"}, true},
                                         Suspension{"StopSignal", {.frames = 2, .signal = SIGSTOP}, false}));

// One way to end a run by a signal: a key typed, a signal sent from outside, or neither when the
// output itself brings it about. The last number but for the output is the signal the process must
// be seen to die of.
struct Ending {
    const char *name;
    std::string typed;
    std::optional<int> sent;
    int signal;
    Output output = Output::pipe;
};

std::ostream &operator<<(std::ostream &out, const Ending &ending) { return out << ending.name; }

// Every signal whose default ends the process and that the tool lets end it so, sent from outside.
std::vector<Ending> sent_signals() {
    std::vector<Ending> endings;
    // Filled when the function runs: SIGRTMIN and SIGRTMAX are not constants in glibc but are
    // asked for at run time.
    const std::pair<const char *, int> signals[] = {{"Termination", SIGTERM},    {"HangUp", SIGHUP},
                                                    {"Interrupt", SIGINT},       {"Quit", SIGQUIT},
                                                    {"Abort", SIGABRT},          {"Pipe", SIGPIPE},
                                                    {"Alarm", SIGALRM},          {"User1", SIGUSR1},
                                                    {"User2", SIGUSR2},          {"CpuTimeLimit", SIGXCPU},
                                                    {"FileSizeLimit", SIGXFSZ},  {"VirtualAlarm", SIGVTALRM},
                                                    {"Profiling", SIGPROF},      {"Poll", SIGPOLL},
                                                    {"PowerFailure", SIGPWR},    {"StackFault", SIGSTKFLT},
                                                    {"FirstRealTime", SIGRTMIN}, {"LastRealTime", SIGRTMAX}};
    for (const auto &[name, signal] : signals) endings.push_back({name, "", signal, signal});
    return endings;
}

std::vector<Ending> endings() {
    // The first two reach the tool as signals the terminal makes of a key. The third needs no key
    // or signal from the test: writing to a pipe that nobody reads raises SIGPIPE.
    std::vector<Ending> endings = {{"CtrlC", "\x03", std::nullopt, SIGINT},
                                   {"CtrlBackslash", "\x1c", std::nullopt, SIGQUIT},
                                   {"PipeReaderGone", "", std::nullopt, SIGPIPE, Output::pipe_without_reader}};
    for (const Ending &sent : sent_signals()) endings.push_back(sent);
    return endings;
}

class TerminatingSignal : public testing::TestWithParam<Ending> {};

TEST_P(TerminatingSignal, EndsTheRunAndRestoresTheTerminal) {
    const Ending &ending = GetParam();
    std::vector<Cue> cues;
    // PipeReaderGone gets no cue, as its run ends by itself.
    if (!ending.typed.empty() || ending.sent)
        cues.push_back({.frames = 2, .typed = ending.typed, .signal = ending.sent});
    RunResult run = run_tool({.output = ending.output, .controlling_terminal = true, .cues = cues});
    EXPECT_EQ(run.signal, ending.signal);
    const std::vector<std::string> operations = operations_of(run.calls);
    // The one call is the set-up's. A signal ends the run without the orderly stop, so RTS is not
    // set and the handle not closed; only the terminal is put back. The whole list of calls is not
    // compared, since the signal may come in the middle of a frame.
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "FT_W32_EscapeCommFunction"), 1);
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "FT_W32_CloseHandle"), 0);
    expect_terminal_as_found(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignal, testing::ValuesIn(endings()));

class IgnoredSignal : public testing::TestWithParam<Ending> {};

TEST_P(IgnoredSignal, StaysIgnoredAndAKeyStops) {
    // Every case here has a signal to send, as the list comes from sent_signals(); those endings()
    // adds in front have none, and this would not be valid for them.
    const int signal = *GetParam().sent;
    // A signal already ignored when a program starts, as nohup does with SIGHUP, should stay so. A
    // tool that put its own handler in place regardless would end at the second frame; here the
    // run must live on to the key at the fourth and stop in the usual order.
    RunResult run = run_tool({.controlling_terminal = true,
                              .ignored_signals = {signal},
                              .cues = {{.frames = 2, .signal = signal}, {.frames = 4, .typed = "k"}}});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(frames_in(run.calls), stop_calls));
    expect_terminal_as_found(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal, testing::ValuesIn(sent_signals()));

}  // namespace
}  // namespace tool_test
