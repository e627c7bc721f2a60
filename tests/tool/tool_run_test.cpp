// The rig itself: a run that outlives its time limit is ended with every process it started, so
// that no tool is left sending and recording after its test has failed.
#include "tool_run.h"

#include "tests/common/text_files.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace tool_test {
namespace {

// The processes whose command line holds the word.
int processes_with(const std::string &word) {
    int found = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string command_line = text_files::read_file(entry.path() / "cmdline").value_or("");
        if (command_line.find(word) != std::string::npos && entry.path().filename() != std::to_string(getpid()))
            ++found;
    }
    return found;
}

struct Setting {
    const char *name;
    bool under_strace;
    Job job;
};

std::ostream &operator<<(std::ostream &out, const Setting &setting) { return out << setting.name; }

class PastItsLimit : public testing::TestWithParam<Setting> {};

TEST_P(PastItsLimit, EndsEveryProcessOfTheRun) {
    // A further argument the tool ignores marks this run's processes.
    const std::string mark = "past-its-limit-" + std::to_string(getpid()) + "-" + GetParam().name;
    EXPECT_THROW(run_tool({.arguments = {"255", mark},
                           .controlling_terminal = GetParam().job != Job::none,
                           .job = GetParam().job,
                           .under_strace = GetParam().under_strace,
                           .limit = std::chrono::seconds(1)}),
                 std::runtime_error);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (processes_with(mark) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(processes_with(mark), 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, PastItsLimit,
                         testing::Values(Setting{"UnderStrace", true, Job::none},
                                         Setting{"InTheBackground", false, Job::background},
                                         Setting{"InTheForeground", false, Job::foreground}));

}  // namespace
}  // namespace tool_test
