// The options a person at a rig types: each as the virtual line's receiver sees it, and every
// mistaken one refused before anything is listed, opened or sent.
#include "app/command_line.h"
#include "driver/common/dmx512.h"
#include "expected.h"
#include "tests/common/text_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace tool_test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

using text_files::Fields;
using text_files::fields_of;

// "frame N key=value ...": the values by key.
std::vector<Fields> frames_listed(const std::string &summary) {
    return text_files::lines_named(text_files::lines_in_file(summary), "frame");
}

// "total NAME min=Aus mean=Bus max=Cus": the figure asked for, in microseconds.
double total_of(const std::string &summary, const std::string &name, const std::string &figure) {
    for (const std::string &line : text_files::lines_in_file(summary))
        if (line.rfind("total " + name + " min=", 0) == 0) return std::stod(fields_of(line).at(figure));
    ADD_FAILURE() << "no total of " << name << " in " << summary;
    return 0;
}

std::string range_of(long long least, long long most) {
    return "from " + std::to_string(least) + " to " + std::to_string(most);
}

// 1,2,3,...,513: a list of well over a line, with one channel too many.
std::string every_channel_and_one_more() {
    std::string list;
    for (unsigned channel = 1; channel <= dmx512::most_slots + 1; ++channel)
        list += (channel > 1 ? "," : "") + std::to_string(channel);
    return list;
}

struct Refused {
    std::vector<std::string> arguments;
    std::string line;  // on standard error, without "dmxtest: " and "; see dmxtest --help"
};

// Each argument up to 40 bytes, which names a test well enough.
std::ostream &operator<<(std::ostream &out, const Refused &refused) {
    for (const std::string &argument : refused.arguments) out << " \"" << argument.substr(0, 40) << '"';
    return out;
}

const std::string break_wanted =
    "a whole number of microseconds " + range_of(dmx512::least_break.count(), option_range::most_microseconds);
const std::string mab_wanted = "a whole number of microseconds " +
                               range_of(dmx512::least_mark_after_break.count(), option_range::most_microseconds);
const std::string seconds_wanted = "a decimal number of seconds from 0.1 to 60";
const std::string channels_wanted = "a list of channels " + range_of(1, dmx512::most_slots) + ", such as 1-4,10,20-24";
const std::string rate_wanted = "a decimal number of frames a second from 1 to 44";
const std::string device_wanted = "an index from 0 to 4294967295 or a serial number of 1 to 15 bytes";
const std::string set_up_before_value =
    "Number of devices: 1\nDevice 0: " + virtual_description + "\nSet DMX channel values to: ";

class MistakenOption : public testing::TestWithParam<Refused> {};

// Were the driver called at all, the virtual interface's record would show it.
TEST_P(MistakenOption, IsNamedAndNothingIsListedOpenedOrSent) {
    const Refused &refused = GetParam();
    const RunResult run = run_tool({.arguments = refused.arguments});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, text("dmxtest: " + refused.line + "; see dmxtest --help\n"));
    EXPECT_EQ(run.record, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, MistakenOption,
    testing::Values(
        // Typed for --version or --help, they used to black the rig out as the value 0.
        Refused{{"-v"}, "unknown option \"-v\""}, Refused{{"--Help"}, "unknown option \"--Help\""},
        Refused{{"-help"}, "unknown option \"-help\""}, Refused{{"--version2"}, "unknown option \"--version2\""},
        Refused{{"128", "--frame", "3"}, "unknown option \"--frame\""},
        Refused{{"--\x1b[2J"}, "unknown option \"--?[2J\""}, Refused{{"--break"}, "--break needs " + break_wanted},
        Refused{{"--break", "91"}, "--break needs " + break_wanted + ", not \"91\""},
        Refused{{"--break=1000001"}, "--break needs " + break_wanted + ", not \"1000001\""},
        Refused{{"--break", "500us"}, "--break needs " + break_wanted + ", not \"500us\""},
        Refused{{"--break", "--mab", "100"}, "--break needs " + break_wanted + ", not \"--mab\""},
        Refused{{"--mab", "11"}, "--mab needs " + mab_wanted + ", not \"11\""},
        Refused{{"--slots", "0"}, "--slots needs a whole number from 1 to 512, not \"0\""},
        Refused{{"--slots", "513"}, "--slots needs a whole number from 1 to 512, not \"513\""},
        Refused{{"--start-code", "256"}, "--start-code needs a whole number from 0 to 255, not \"256\""},
        Refused{{"--start-code", "-1"}, "--start-code needs a whole number from 0 to 255, not \"-1\""},
        Refused{{"--frames", "0"}, "--frames needs a whole number from 1 to 4294967295, not \"0\""},
        Refused{{"--frames", "4294967296"}, "--frames needs a whole number from 1 to 4294967295, not \"4294967296\""},
        Refused{{"--channels", "0"}, "--channels needs " + channels_wanted + ", not \"0\""},
        Refused{{"--channels", "1-4,,10"}, "--channels needs " + channels_wanted + ", not \"1-4,,10\""},
        Refused{{"--channels", "4-1"},
                "--channels needs " + channels_wanted +
                    ", not \"4-1\": 4-1 runs down; a range is written lowest first"},
        Refused{{"--channels", "1-4,12-9,20"},
                "--channels needs " + channels_wanted +
                    ", not \"1-4,12-9,20\": 12-9 runs down; a range is written lowest first"},
        // The example fits the slots there are.
        Refused{{"--slots", "5", "--channels", "9"},
                "--channels needs a list of channels from 1 to 5, such as 1-2,5, not \"9\""},
        Refused{{"--channels", "2", "--slots", "1"},
                "--channels needs a list of channels from 1 to 1, such as 1, not \"2\""},
        // A long argument is shown cut, not whole on one line.
        Refused{{"--channels", every_channel_and_one_more()},
                "--channels needs " + channels_wanted + ", not \"" + every_channel_and_one_more().substr(0, 60) +
                    "...\""},
        Refused{{"--channels", "510-513"}, "--channels needs " + channels_wanted + ", not \"510-513\""},
        // Channels beyond the frame's slots are in no frame.
        Refused{{"--slots", "24", "--channels", "20-25"},
                "--channels needs a list of channels from 1 to 24, such as 1-4,10,20-24, not \"20-25\""},
        Refused{{"--channels", "25", "--slots", "24"},
                "--channels needs a list of channels from 1 to 24, such as 1-4,10,20-24, not \"25\""},
        Refused{{"--walk", "0.09"}, "--walk needs " + seconds_wanted + ", not \"0.09\""},
        Refused{{"--walk", "60.000001"}, "--walk needs " + seconds_wanted + ", not \"60.000001\""},
        Refused{{"--walk", "0.1234567"},
                "--walk needs " + seconds_wanted + ", not \"0.1234567\": at most six places after the point"},
        // Fourteen digits, whose millionths would wrap round to 0.448384 s in 64 bits.
        Refused{{"--walk", "18446744073710"}, "--walk needs " + seconds_wanted + ", not \"18446744073710\""},
        // A step or a round needs its frames: the least follows the rate and the frame, given in any order.
        Refused{{"--walk", "0.5", "--rate", "1"}, "--walk needs a decimal number of seconds from 1 to 60, not \"0.5\""},
        Refused{{"--rate", "2", "--ramp", "1"}, "--ramp needs a decimal number of seconds from 2 to 60, not \"1\""},
        Refused{{"--ramp", "0.1", "--rate", "30"},
                "--ramp needs a decimal number of seconds from 0.133336 to 60, not \"0.1\""},
        Refused{{"--break", "1000000", "--mab", "1000000", "--walk", "2"},
                "--walk needs a decimal number of seconds from 2.022572 to 60, not \"2\""},
        Refused{{"--ramp", "1e3"}, "--ramp needs " + seconds_wanted + ", not \"1e3\""},
        Refused{{"--ramp", ".5"}, "--ramp needs " + seconds_wanted + ", not \".5\""},
        Refused{{"--walk", "1", "--ramp", "1"}, "--walk and --ramp cannot go together"},
        Refused{{"--rate", "0.99"}, "--rate needs " + rate_wanted + ", not \"0.99\""},
        Refused{{"--rate", "44.5"}, "--rate needs " + rate_wanted + ", not \"44.5\""},
        // What the line allows grows as the frame shrinks, down to DMX512's least break to break.
        Refused{{"--rate", "831", "--slots", "1"},
                "--rate needs a decimal number of frames a second from 1 to 830, not \"831\""},
        Refused{{"--rate", "30", "--break", "40000"},
                "--rate needs a decimal number of frames a second from 1 to 15, not \"30\""},
        Refused{{"--rate", "0.5", "--slots", "24"},
                "--rate needs a decimal number of frames a second from 1 to 830, not \"0.5\""},
        Refused{{"--slots", "24", "--rate", "0.5"},
                "--rate needs a decimal number of frames a second from 1 to 830, not \"0.5\""},
        Refused{{"--rate", "43.1234567"},
                "--rate needs " + rate_wanted + ", not \"43.1234567\": at most six places after the point"},
        Refused{{"--break", "1000000", "--rate", "2"},
                "--rate is not possible with these options: each frame takes at least 1.022584 s, more than a second"},
        // A dash of another kind, as word processors write "--", still makes an option.
        Refused{{"\u2014rate", "10"},
                "unknown option \"\u2014rate\" (an option begins with two hyphens, as in --rate)"},
        Refused{{"\u2013\u2013rate", "10"},
                "unknown option \"\u2013\u2013rate\" (an option begins with two hyphens, as in --rate)"},
        Refused{{"-\u00e9"}, "unknown option \"-\u00e9\""},
        Refused{{"--list=all"}, "--list takes no value, not \"all\""},
        Refused{{"--channels", "1-4=0,5=256"},
                "--channels needs " + channels_wanted +
                    ", not \"1-4=0,5=256\": \"256\" is no level: a level is a whole number from 0 to 255"},
        Refused{{"--channels", "5=x"},
                "--channels needs " + channels_wanted +
                    ", not \"5=x\": \"x\" is no level: a level is a whole number from 0 to 255"},
        Refused{{"--channels", "5="},
                "--channels needs " + channels_wanted +
                    ", not \"5=\": \"\" is no level: a level is a whole number from 0 to 255"},
        Refused{{"--channels", "=5"}, "--channels needs " + channels_wanted + ", not \"=5\""},
        Refused{{"--footprint", "0", "--walk", "1"},
                "--footprint needs a whole number of channels from 1 to 512, not \"0\""},
        Refused{{"--footprint", "513", "--walk", "1"},
                "--footprint needs a whole number of channels from 1 to 512, not \"513\""},
        Refused{{"--footprint", "6"}, "--footprint goes only with --walk"},
        Refused{{"--footprint", "6", "--ramp", "1"}, "--footprint goes only with --walk"},
        // No interface can have an empty serial number, one too long for the library to give, or
        // an index past what the library counts in.
        Refused{{"--device"}, "--device needs " + device_wanted},
        Refused{{"--device="}, "--device needs " + device_wanted + ", not \"\""},
        Refused{{"--device", "FT0123456789ABCD"}, "--device needs " + device_wanted + ", not \"FT0123456789ABCD\""},
        Refused{{"--device", "4294967296"}, "--device needs " + device_wanted + ", not \"4294967296\""}));

struct Listing {
    const char *name;
    std::map<std::string, std::string> scenario;
    std::string output;
    int status;
    unsigned queries;
};

std::ostream &operator<<(std::ostream &out, const Listing &listing) { return out << listing.name; }

class ListOnly : public testing::TestWithParam<Listing> {};

TEST_P(ListOnly, ListsAsARunDoesAndOpensNothing) {
    const Listing &listing = GetParam();
    const RunResult run = run_tool({.arguments = {"--list"}, .scenario = listing.scenario});
    EXPECT_EQ(run.output, text(listing.output));
    EXPECT_EQ(run.exit_status, listing.status);
    EXPECT_EQ(operations_of(run.calls), std::vector<std::string>(listing.queries, "FT_ListDevices"));
}

// Each interface's line carries its serial number, so that a person can choose one with --device.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ListOnly,
    testing::Values(Listing{"Three",
                            {{"DEVICES", "A|A|C"}, {"SERIAL_NUMBERS", "FT01|FT02|"}},
                            "Number of devices: 3\nDevice 0: A, serial number FT01\nDevice 1: A, serial number FT02\n"
                            "Device 2: C, no serial number\n",
                            0,
                            7},
                    Listing{"None", {{"DEVICES", ""}}, "Number of devices: 0\nNo devices!\n", 0, 1},
                    Listing{"CountFails", {{"FAIL", "count@1"}}, "Can't determine number of devices!\n", 255, 1},
                    Listing{"NameFails",
                            {{"DEVICES", "A|B"}, {"FAIL", "name:1@1"}},
                            "Number of devices: 2\nDevice 0: A, serial number VIRTUAL1\nCan't get device name!\n",
                            255,
                            4},
                    Listing{"SerialNumberFails",
                            {{"DEVICES", "A|B"}, {"FAIL", "serial:0@1"}},
                            "Number of devices: 2\nCan't get device serial number!\n",
                            255,
                            3}));

// A run of N frames ends as a key ends it: RTS set, the interface closed, status 0, and nothing
// printed after the last progress message.
TEST(Frames, StopAfterTheNumberAskedForAsAfterAKey) {
    const RunResult run = run_tool({.arguments = {"--frames", "3", "7"}});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(without_rates(run.output), set_up_text(7) + text("Frames: stopping after 3\n") + progress_up_to(3));
    EXPECT_EQ(operations_of(run.calls), calls_for_frames(3, {"FT_W32_EscapeCommFunction", "FT_W32_CloseHandle"}));
    EXPECT_EQ(run.calls.at(run.calls.size() - 2), "FT_W32_EscapeCommFunction handle=1 function=3 SETRTS -> 1");
}

struct Shape {
    const char *name;
    std::vector<std::string> arguments;
    std::string announced;  // from the value on
    std::string listed;     // the summary's line of each frame, after "frame N "
};

std::ostream &operator<<(std::ostream &out, const Shape &shape) { return out << shape.name; }

class FrameShape : public testing::TestWithParam<Shape> {};

TEST_P(FrameShape, IsWhatTheReceiverSeesInEveryFrame) {
    const Shape &shape = GetParam();
    const OwnFile summary_file("summary.txt");
    const std::string &summary = summary_file.path;
    std::vector<std::string> arguments = {"--frames", "3"};
    arguments.insert(arguments.end(), shape.arguments.begin(), shape.arguments.end());
    const RunResult run = run_tool({.arguments = arguments, .scenario = {{"SUMMARY", summary}}});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.output.substr(0, run.output.find("\rSending")), text(set_up_before_value + shape.announced));
    const std::vector<std::string> lines = text_files::lines_in_file(summary);
    ASSERT_GE(lines.size(), 3u);
    for (unsigned frame = 1; frame <= 2; ++frame)
        EXPECT_EQ(lines[frame - 1].substr(0, lines[frame - 1].find(" break-to-break=")),
                  "frame " + std::to_string(frame) + " " + shape.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Options, FrameShape,
    testing::Values(
        Shape{"ChannelTwelveAlone",
              {"--channels", "12", "200"},
              "200\nChannel with that value: 12; every other channel 0\nFrames: stopping after 3\n",
              "break=92.0us mab=12.0us slots=512 start=00 values=00*11,c8*1,00*500"},
        Shape{"ChannelRanges",
              {"--channels=20-24,1-4,10,3"},
              "255\nChannels with that value: 1-4,10,20-24; every other channel 0\nFrames: stopping after 3\n",
              "break=92.0us mab=12.0us slots=512 start=00 values=ff*4,00*5,ff*1,00*9,ff*5,00*488"},
        Shape{"ShortFrameOfAnotherStartCode",
              {"--slots", "24", "--start-code", "23", "--", "-1"},
              "255\nFrames: start code 23, 24 slots, stopping after 3\n",
              "break=92.0us mab=12.0us slots=24 start=17 values=ff*24"},
        Shape{"OneSlot",
              {"--slots=1", "9", "--channels", "1"},
              "9\nFrames: 1 slot, stopping after 3\n",
              "break=92.0us mab=12.0us slots=1 start=00 values=09*1"},
        Shape{"LevelsOfTheirOwn",
              {"--channels", "1-512=0,5=255,7-9=128,12", "100"},
              "100\nChannel levels: 5 at 255; 7-9 at 128; 12 at 100; every other channel 0\nFrames: stopping after 3\n",
              "break=92.0us mab=12.0us slots=512 start=00 values=00*4,ff*1,00*1,80*3,00*2,64*1,00*500"},
        Shape{"TheLaterItemWins",
              {"--channels", "7-9=128,8,9=0"},
              "255\nChannel levels: 8 at 255; 7 at 128; every other channel 0\nFrames: stopping after 3\n",
              "break=92.0us mab=12.0us slots=512 start=00 values=00*6,80*1,ff*1,00*504"},
        Shape{"TextPacketStartCode",
              {"--start-code", "255", "0"},
              "0\nFrames: start code 255, stopping after 3\n",
              "break=92.0us mab=12.0us slots=512 start=ff values=00*512"}));

// The longest list there is, every other channel, printed whole.
TEST(Announcement, OfEveryOtherChannelIsWhole) {
    std::string every_other;
    for (unsigned channel = 1; channel <= dmx512::most_slots; channel += 2)
        every_other += (every_other.empty() ? "" : ",") + std::to_string(channel);
    const RunResult run = run_tool({.arguments = {"--frames", "1", "--walk", "60", "--channels", every_other}});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(run.output.find(
                  text("Walking channels " + every_other + ", one at a time for 60 s each; every other channel 0\n")),
              std::string::npos)
        << run.output;
}

// A figure of the receiver's totals, in microseconds: at least `least` and, where it is given, at
// most `most`.
struct Bound {
    const char *figure, *statistic;
    double least;
    std::optional<double> most{};
};

struct Paced {
    const char *name;
    std::vector<std::string> arguments;
    unsigned frames;
    std::vector<Bound> bounds;
    std::vector<Cue> cues{};
};

std::ostream &operator<<(std::ostream &out, const Paced &paced) { return out << paced.name; }

class PacedTiming : public testing::TestWithParam<Paced> {};

// Paced as a real line is, so that the tool's own waits show in the receiver's figures. The
// least of a figure is a floor the tool keeps in every frame whatever the machine's load; a most
// is far above where the line comes and far below what a wrong wait would give. How close above
// its floor the line comes is a benchmark's figure.
TEST_P(PacedTiming, KeepsItsBoundsOnTheLine) {
    const Paced &paced = GetParam();
    const OwnFile summary_file("summary.txt");
    const std::string &summary = summary_file.path;
    std::vector<std::string> arguments = {"--frames", std::to_string(paced.frames)};
    arguments.insert(arguments.end(), paced.arguments.begin(), paced.arguments.end());
    const RunResult run =
        run_tool({.arguments = arguments, .scenario = {{"PACING", "on"}, {"SUMMARY", summary}}, .cues = paced.cues});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(frames_listed(summary).size(), paced.frames);
    for (const Bound &bound : paced.bounds) {
        const double figure = total_of(summary, bound.figure, bound.statistic);
        EXPECT_GE(figure, bound.least) << bound.figure << " " << bound.statistic;
        if (bound.most) {
            EXPECT_LE(figure, *bound.most) << bound.figure << " " << bound.statistic;
        }
    }
}

// A short frame's bytes, behind the least break and mark, leave well within the least time from
// break to break.
static_assert(dmx512::least_period(dmx512::least_break, dmx512::least_mark_after_break, 4) ==
              dmx512::least_break_to_break);
static_assert(dmx512::least_break + dmx512::least_mark_after_break + 5 * dmx512::byte_time <
              dmx512::least_break_to_break);

constexpr double least_break_to_break = dmx512::least_break_to_break.count();

// "min" is the least period of every frame's. DMX512's least is held from the moment the call that
// began the last break returned, by which the line's break had begun, so that no period is ever
// shorter. A rate's breaks are due a period apart, and a late one moves the deadlines, less up to
// 1 ms of lateness forgiven; the line's break begins a moment into the call, so its periods are
// bound 2 ms below the rate's. That is still far above a frame that came right behind the last to
// catch up, as one did after a stall of 1.5 s in the wait before a frame (the process stopped and
// continued, as Ctrl+Z and fg do): 22.7 ms, the frame's time on the line.
INSTANTIATE_TEST_SUITE_P(
    Options, PacedTiming,
    testing::Values(
        Paced{"BreakAndMark", {"--break", "500", "--mab", "100"}, 5, {{"break", "min", 500}, {"mab", "min", 100}}},
        Paced{"LongBreakShortMark",
              {"--break", "100000", "--mab", "100"},
              3,
              {{"break", "min", 100000}, {"mab", "min", 100, 20000}}},
        Paced{"ShortBreakLongMark",
              {"--break", "100", "--mab", "100000"},
              3,
              {{"break", "min", 100, 20000}, {"mab", "min", 100000}}},
        Paced{"Rate", {"--rate", "30"}, 6, {{"break-to-break", "min", 1e6 / 30 - 2000}}},
        Paced{"ShortFrame", {"--slots", "1"}, 50, {{"break-to-break", "min", least_break_to_break}}},
        Paced{"ShortFrameAtItsTopRate",
              {"--slots", "1", "--rate", "830"},
              50,
              {{"break-to-break", "min", least_break_to_break}}},
        Paced{"StalledAndContinued",
              {"--rate", "4"},
              6,
              {{"break-to-break", "min", 1e6 / 4 - 2000}, {"break-to-break", "max", 1.5e6}},
              {{.frames = 2, .signal = SIGSTOP, .after = milliseconds(100)},
               {.frames = 2, .signal = SIGCONT, .after = milliseconds(1500)}}}));

// "\rSending DMX frame #N, channel C lit " or "..., level L ": what each frame showed, in order.
std::vector<unsigned> shown_in_progress(const std::string &output, const char *format) {
    std::vector<unsigned> shown;
    std::istringstream messages(output);
    for (std::string message; std::getline(messages, message, '\r');) {
        unsigned frame = 0, figure = 0;
        if (std::sscanf(message.c_str(), format, &frame, &figure) == 2) shown.push_back(figure);
    }
    return shown;
}

struct Patterned {
    const char *name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> scenario;
};

std::ostream &operator<<(std::ostream &out, const Patterned &patterned) { return out << patterned.name; }

// At 40 frames a second, or at the paced line's own pace without a rate (44 a second), 0.1 s a
// channel is about four frames each.
const Patterned walks[] = {
    {"AtARate", {"--walk", "0.1", "--rate", "40", "--channels", "5-7", "--frames", "14", "99"}, {}},
    {"AtTheLinesPace", {"--walk", "0.1", "--channels", "5-7", "--frames", "14", "99"}, {{"PACING", "on"}}},
};

class Walk : public testing::TestWithParam<Patterned> {};

// Whatever the machine's load, each frame lights one channel of the list, the one its progress
// message names, and the walk goes through the list in order.
TEST_P(Walk, LightsOneChannelAtATimeInOrderAndSaysWhichOnScreen) {
    const OwnFile summary_file("summary.txt");
    const std::string &summary = summary_file.path;
    std::map<std::string, std::string> scenario = GetParam().scenario;
    scenario["SUMMARY"] = summary;
    const RunResult run = run_tool({.arguments = GetParam().arguments, .scenario = scenario});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(run.output.find(text("Walking channels 5-7, one at a time for 0.1 s each; every other channel 0\n")),
              std::string::npos);
    const std::vector<unsigned> shown = shown_in_progress(run.output, "Sending DMX frame #%u, channel %u lit");
    const std::vector<Fields> frames = frames_listed(summary);
    ASSERT_EQ(frames.size(), 14u);
    ASSERT_EQ(shown.size(), 14u);
    std::vector<unsigned> runs;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::optional<std::map<unsigned, unsigned>> lit = text_files::lit_slots(frames[i].at("values"));
        ASSERT_EQ(lit, (std::map<unsigned, unsigned>{{shown[i], 99}})) << "frame " << i + 1;
        if (runs.empty() || shown[i] != shown[i - 1]) runs.push_back(shown[i]);
    }
    const std::vector<unsigned> in_order = {5, 6, 7, 5};
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs, std::vector<unsigned>(in_order.begin(), in_order.begin() + runs.size()));
}

INSTANTIATE_TEST_SUITE_P(Paces, Walk, testing::ValuesIn(walks),
                         [](const testing::TestParamInfo<Patterned> &info) { return info.param.name; });

// A round of 0.5 s: at 40 frames a second 20 frames, of which the 16 sent end before the round;
// at the paced line's own pace about 22, of which the 26 sent pass its end. Up from 0 to the value
// exactly and down again, one step a frame, the chosen channels alike, the level on screen that
// of the frame; a round that is over has come down to 0 exactly.
const Patterned ramps[] = {
    {"AtARate", {"200", "--ramp", "0.5", "--rate", "40", "--channels", "2,4", "--frames", "16"}, {}},
    {"AtTheLinesPace", {"200", "--ramp", "0.5", "--channels", "2,4", "--frames", "26"}, {{"PACING", "on"}}},
};

class Ramp : public testing::TestWithParam<Patterned> {};

TEST_P(Ramp, RisesToTheValueAndFallsBackOneStepAFrame) {
    const OwnFile summary_file("summary.txt");
    const std::string &summary = summary_file.path;
    std::map<std::string, std::string> scenario = GetParam().scenario;
    scenario["SUMMARY"] = summary;
    const RunResult run = run_tool({.arguments = GetParam().arguments, .scenario = scenario});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const std::vector<unsigned> shown = shown_in_progress(run.output, "Sending DMX frame #%u, level %u");
    const std::vector<Fields> frames = frames_listed(summary);
    ASSERT_EQ(frames.size(), shown.size());
    ASSERT_GE(shown.size(), 16u);
    EXPECT_EQ(shown.front(), 0u);
    const std::size_t peak = std::max_element(shown.begin(), shown.end()) - shown.begin();
    EXPECT_EQ(shown[peak], 200u);
    const std::size_t bottom = std::find(shown.begin() + peak, shown.end(), 0u) - shown.begin();
    if (GetParam().scenario.count("PACING")) {
        EXPECT_LT(bottom, shown.size()) << "the round never came down to 0";
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::optional<std::map<unsigned, unsigned>> lit = text_files::lit_slots(frames[i].at("values"));
        const std::map<unsigned, unsigned> expected =
            shown[i] == 0 ? std::map<unsigned, unsigned>{} : std::map<unsigned, unsigned>{{2, shown[i]}, {4, shown[i]}};
        EXPECT_EQ(lit, expected) << "frame " << i + 1;
        if (i == 0 || i > bottom) continue;
        if (i <= peak) {
            EXPECT_GT(shown[i], shown[i - 1]) << "frame " << i + 1;
        } else {
            EXPECT_LT(shown[i], shown[i - 1]) << "frame " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, Ramp, testing::ValuesIn(ramps),
                         [](const testing::TestParamInfo<Patterned> &info) { return info.param.name; });

// A run with options shows on its progress line the frames a second the line carried over the
// last second, at a fixed width: as the receiver measured them, within a tenth.
TEST(Rate, OnScreenIsWhatTheLineCarried) {
    const OwnFile summary_file("summary.txt");
    const RunResult run = run_tool({.arguments = {"--rate", "20", "--frames", "30"},
                                    .scenario = {{"PACING", "on"}, {"SUMMARY", summary_file.path}}});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    std::vector<std::string> shown;
    std::istringstream messages(run.output);
    for (std::string message; std::getline(messages, message, '\r');) {
        const std::string unit = " a second ";
        if (message.rfind("Sending DMX frame #", 0) == 0 && message.ends_with(unit) &&
            message.size() >= unit.size() + 7)
            shown.push_back(message.substr(message.size() - unit.size() - 5, 5));
    }
    ASSERT_EQ(shown.size(), 30u) << run.output;
    EXPECT_EQ(shown[0], "  -.-");
    EXPECT_EQ(shown[1], "  -.-");
    const double carried = 1e6 / total_of(summary_file.path, "break-to-break", "mean");
    EXPECT_NEAR(std::stod(shown.back()), carried, carried / 10) << shown.back();
}

// A fixture of 4 channels at a time over 12 slots, its dimmer on its first channel at 255 and its
// last at 100, as the first fixture's levels give them: fixtures at 1, 5 and 9 in turn and round
// again, the progress line naming each one's first channel.
TEST(Walk, StepsAFixtureAtATime) {
    const OwnFile summary_file("summary.txt");
    const RunResult run = run_tool({.arguments = {"--walk", "0.1", "--rate", "40", "--footprint", "4", "--slots", "12",
                                                  "--channels", "1-4=0,1=255,4=100", "--frames", "20"},
                                    .scenario = {{"SUMMARY", summary_file.path}}});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(run.output.find(text("Walking fixtures of 4 channels from channel 1 up, one at a time for 0.1 s each, "
                                   "each at the first's levels: 1 at 255; 4 at 100; every other channel 0\n")),
              std::string::npos)
        << run.output;
    const std::vector<unsigned> shown = shown_in_progress(run.output, "Sending DMX frame #%u, fixture at %u lit");
    const std::vector<Fields> frames = frames_listed(summary_file.path);
    ASSERT_EQ(frames.size(), 20u);
    ASSERT_EQ(shown.size(), 20u);
    std::vector<unsigned> runs;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::map<unsigned, unsigned> expected = {{shown[i], 255}, {shown[i] + 3, 100}};
        EXPECT_EQ(text_files::lit_slots(frames[i].at("values")), expected) << "frame " << i + 1;
        if (runs.empty() || shown[i] != shown[i - 1]) runs.push_back(shown[i]);
    }
    const std::vector<unsigned> in_order = {1, 5, 9, 1, 5};
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs, std::vector<unsigned>(in_order.begin(), in_order.begin() + runs.size()));
}

class OptionEnd : public testing::TestWithParam<std::vector<std::string>> {};

// Each end of every range the help and the refusals name is taken.
TEST_P(OptionEnd, IsTaken) {
    std::vector<std::string> arguments = {"--frames", "1"};
    arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
    const RunResult run = run_tool({.arguments = arguments});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(frames_in(run.calls), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, OptionEnd,
    testing::Values(std::vector<std::string>{"--break", std::to_string(dmx512::least_break.count())},
                    std::vector<std::string>{"--break", std::to_string(option_range::most_microseconds)},
                    std::vector<std::string>{"--mab", std::to_string(dmx512::least_mark_after_break.count())},
                    std::vector<std::string>{"--mab", std::to_string(option_range::most_microseconds)},
                    std::vector<std::string>{"--slots", "1"}, std::vector<std::string>{"--slots", "512"},
                    std::vector<std::string>{"--start-code", "0"}, std::vector<std::string>{"--start-code", "255"},
                    std::vector<std::string>{"--walk", "0.1"}, std::vector<std::string>{"--walk", "60"},
                    std::vector<std::string>{"--ramp", "0.1"}, std::vector<std::string>{"--ramp", "60"},
                    std::vector<std::string>{"--walk", "0.100000000000"}, std::vector<std::string>{"--rate", "1"},
                    std::vector<std::string>{"--rate", "44"}, std::vector<std::string>{"--rate", "830", "--slots", "1"},
                    std::vector<std::string>{"--rate", "1", "--walk", "1"},
                    std::vector<std::string>{"--rate", "1", "--ramp", "4"},
                    std::vector<std::string>{"--frames", "4294967295", "--frames", "1"}));

// Each wait sleeps: at 5 frames a second, a run of over a second uses a sliver of a processor,
// where a wait that spun would use the whole second.
TEST(Waits, SleepRatherThanSpin) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = run_tool({.arguments = {"--rate", "5", "--frames", "6"}});
    const auto wall = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_GE(wall, std::chrono::seconds(1));
    EXPECT_LT(run.processor_time, std::chrono::milliseconds(250));
}

}  // namespace
}  // namespace tool_test
