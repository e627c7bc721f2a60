// A live run's keys at a pseudo-terminal, taken by the console as live_keys names them: each key
// of the map as a terminal sends it, keys typed together, and the end of the run, which leaves
// nothing typed for the shell and the terminal as it was found.
#include "expected.h"

#include <csignal>
#include <gtest/gtest.h>

namespace tool_test {
namespace {

// The keys typed once the console takes them, then q to stop unless they did, then a key that
// waits unread until the end.
RunRequest typing(const std::string &keys, const std::string &named) {
    std::vector<Cue> cues = {{.typed = keys, .shown = "ready\n"}};
    if (named != "stop") cues.push_back({.typed = "q", .shown = "ready\n" + named + "\n"});
    cues.push_back({.typed = "k", .shown = "stop\n"});
    return {.program = LIVE_KEYS_PATH, .controlling_terminal = true, .cues = cues, .limit = std::chrono::seconds(10)};
}

std::string named_then_stopped(const std::string &named) {
    return "ready\n" + named + "\n" + (named == "stop" ? "" : "stop\n") + "key waiting\n";
}

struct Typed {
    const char *name;
    std::string keys;
    std::string named;  // what the first of them that means something asks for
};

std::ostream &operator<<(std::ostream &out, const Typed &typed) { return out << typed.name; }

class TypedAtTheTerminal : public testing::TestWithParam<Typed> {};

TEST_P(TypedAtTheTerminal, AreTakenAndNoneLeftAtTheEnd) {
    RunResult run = run_tool(typing(GetParam().keys, GetParam().named));
    EXPECT_EQ(run.output, named_then_stopped(GetParam().named));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.keys_left_waiting, 0);
    expect_terminal_as_found(run);
}

std::string case_name(const testing::TestParamInfo<Typed> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    KeyMap, TypedAtTheTerminal,
    testing::Values(Typed{"q", "q", "stop"}, Typed{"ShiftQ", "Q", "stop"}, Typed{"LoneEsc", "\x1b", "stop"},
                    Typed{"Right", "\x1b[C", "next"}, Typed{"Left", "\x1b[D", "previous"},
                    Typed{"RightInCursorMode", "\x1bOC", "next"}, Typed{"CtrlLeft", "\x1b[1;5D", "previous"},
                    Typed{"Space", " ", "hold"}, Typed{"Up", "\x1b[A", "up"}, Typed{"Down", "\x1b[B", "down"},
                    Typed{"PageUp", "\x1b[5~", "up_ten"}, Typed{"PageDown", "\x1b[6~", "down_ten"},
                    Typed{"Zero", "0", "zero"}, Typed{"f", "f", "full"}, Typed{"ShiftF", "F", "full"}),
    case_name);

// Keys that mean nothing are taken with the key after them, whole: a sequence read in part would
// show its tail as keys (the 0 of F9's ESC [ 2 0 ~, the q of Alt+q).
INSTANTIATE_TEST_SUITE_P(MeaningNothing, TypedAtTheTerminal,
                         testing::Values(Typed{"UnknownSequence",
                                               "\x1b[20~"
                                               "f",
                                               "full"},
                                         Typed{"AltQ",
                                               "\x1bq"
                                               "f",
                                               "full"},
                                         Typed{"LettersAndEnter", "kx\n0", "zero"},
                                         // More than one read takes: the sequence's start is the end of the first.
                                         Typed{"SequenceAcrossTwoReads", std::string(254, 'k') + "\x1b[C", "next"}),
                         case_name);

// Waiting when the console first takes keys, all are taken at once: the first that means something
// is named, and the q among them neither stops the run nor waits for the next take.
TEST(KeysTypedTogether, AreTakenAtOnceAsTheFirstThatMeansSomething) {
    RunRequest request = typing("", "next");
    request.typed_before_start = "k\x1b[20~\x1b[C\x1b[Dq0";
    request.cues.erase(request.cues.begin());
    RunResult run = run_tool(request);
    EXPECT_EQ(run.output, named_then_stopped("next"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.keys_left_waiting, 0);
    expect_terminal_as_found(run);
}

struct Ending {
    const char *name;
    int signal;
    Cue cue;
};

std::ostream &operator<<(std::ostream &out, const Ending &ending) { return out << ending.name; }

class EndedBySignal : public testing::TestWithParam<Ending> {};

// Once stopped, a key waits unread when the signal comes.
TEST_P(EndedBySignal, LeavesNothingTypedAndTheTerminalAsFound) {
    const Ending &ending = GetParam();
    RunResult run =
        run_tool({.program = LIVE_KEYS_PATH,
                  .arguments = {"--until-a-signal"},
                  .controlling_terminal = true,
                  .cues = {{.typed = "q", .shown = "ready\n"}, {.typed = "k", .shown = "stop\n"}, ending.cue},
                  .limit = std::chrono::seconds(10)});
    EXPECT_EQ(run.signal, ending.signal);
    EXPECT_EQ(run.keys_left_waiting, 0);
    expect_terminal_as_found(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         testing::Values(Ending{"Termination", SIGTERM, {.signal = SIGTERM, .shown = "key waiting\n"}},
                                         Ending{"HangUp", SIGHUP, {.signal = SIGHUP, .shown = "key waiting\n"}},
                                         // The terminal's own: ISIG stays on while the keys are taken.
                                         Ending{"CtrlC", SIGINT, {.typed = "\x03", .shown = "key waiting\n"}}),
                         [](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

TEST(ConsoleTakesKeys, NotWithoutATerminal) {
    RunResult run = run_tool({.program = LIVE_KEYS_PATH, .limit = std::chrono::seconds(10)});
    EXPECT_EQ(run.output, "no console\nnone\n");
    EXPECT_EQ(run.exit_status, 1);
}

}  // namespace
}  // namespace tool_test
