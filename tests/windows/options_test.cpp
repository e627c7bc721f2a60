// dmxtest.exe's options under wine, on the virtual interface: a mistaken option is refused before
// anything is listed, opened or sent; --frames ends the run as a key would; --break holds the
// break on the paced line at least that long.
#include "driver/common/dmx512.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tool_test::run_tool;
using tool_test::RunRequest;
using tool_test::RunResult;
using tool_test::text;

struct Mistake {
    const char *name;
    std::vector<std::string> arguments;
    std::string named;  // what the line must name
};

std::ostream &operator<<(std::ostream &out, const Mistake &mistake) { return out << mistake.name; }

const Mistake mistakes[] = {
    {"UnknownOption", {"--brake", "500"}, "\"--brake\""},
    {"SingleDashWord", {"-v"}, "\"-v\""},
    {"BreakBelowTheFloor", {"--break", std::to_string(dmx512::least_break.count() - 1)}, "--break"},
    {"MissingValue", {"--slots"}, "--slots"},
    {"MalformedValue", {"--rate", "fast"}, "\"fast\""},
    {"AfterTheValue", {"128", "--start-code=256"}, "--start-code"},
    {"WalkWithRamp", {"--walk", "1", "--ramp", "1"}, "--walk and --ramp"},
};

class MistakenOption : public testing::TestWithParam<Mistake> {};

TEST_P(MistakenOption, IsOneLineOnStandardErrorStatusTwoAndNothingSent) {
    const RunResult run = run_tool({.arguments = GetParam().arguments});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.rfind("dmxtest: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().named), std::string::npos) << run.errors;
    const std::string end = text("; see dmxtest --help\n");
    EXPECT_TRUE(run.errors.ends_with(end)) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_TRUE(run.record.empty()) << run.record.front();
}

INSTANTIATE_TEST_SUITE_P(UnderWine, MistakenOption, testing::ValuesIn(mistakes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Frames, EndTheRunAfterThatManyWithRtsSetAndTheInterfaceClosed) {
    const RunResult run = run_tool({.arguments = {"--frames", "5"}});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(tool_test::frames_in(run.record), 5u);
    ASSERT_GE(run.calls.size(), 2u);
    EXPECT_EQ(run.calls.end()[-2], "FT_W32_EscapeCommFunction handle=1 function=3 SETRTS -> 1");
    EXPECT_EQ(run.calls.back(), "FT_W32_CloseHandle handle=1 -> 1");
    EXPECT_TRUE(run.output.ends_with("\rSending DMX frame #4 ")) << run.output;
}

// The tool waits out the break between its calls, on the steady clock, with Windows' timer asked
// for its finest period: the paced line measures each.
TEST(Break, HoldsEveryBreakOnThePacedLineAtLeastThatLong) {
    const std::string summary = testing::TempDir() + "dmxtest-summary-" + std::to_string(::getpid()) + ".txt";
    const RunResult run = run_tool(
        {.arguments = {"--break", "500", "--frames", "20"}, .scenario = {{"PACING", "on"}, {"SUMMARY", summary}}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> lines = tool_test::lines_of(summary);
    std::remove(summary.c_str());
    unsigned frames = 0;
    for (const std::string &line : lines) {
        if (line.rfind("frame ", 0) != 0) continue;
        ++frames;
        const std::size_t at = line.find(" break=");
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_GE(std::atof(line.c_str() + at + 7), 500.0) << line;
    }
    EXPECT_EQ(frames, 20u);
}

}  // namespace
