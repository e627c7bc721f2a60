// The account of a run's frames that the close traces, from the moments an open tty hands it.
#include "driver/linux/run_figures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ftd2xx_linux::RunFigures;
using Clock = RunFigures::Clock;

// One frame as the open tty saw it: its break made after the last's, and how long it held the break
// and the mark after it; no mark when no write followed; whether the break came a jiffy late.
struct Frame {
    Clock::duration since_last_break;
    Clock::duration break_held;
    std::optional<Clock::duration> mark_held;
    bool late = false;
};

std::string account_of(const std::vector<Frame> &frames) {
    RunFigures figures;
    Clock::time_point at{};
    for (const Frame &frame : frames) {
        at += frame.since_last_break;
        figures.break_made(at);
        if (frame.late) figures.break_late();
        figures.break_held(frame.break_held);
        if (frame.mark_held) figures.mark_held(*frame.mark_held);
    }
    return figures.account();
}

TEST(RunFigures, TheAccountOfWhatWasMeasured) {
    struct Case {
        std::vector<Frame> frames;
        const char *account;
    };
    const Case cases[] = {
        {{}, "closed after 0 frames"},
        {{{5s, 92us, 12us}},
         "closed after 1 frame; breaks held 0.092 to 0.092 ms, marks after break 0.012 to 0.012 ms; 0 breaks a jiffy late"},
        // the rate from the first break to the last, whatever came before the first
        {{{1s, 100us, 20us}, {25ms, 150us, 13us, true}},
         "closed after 2 frames, 40.00 frames a second, from break to break 25.000 to 25.000 ms; breaks held 0.100 to 0.150 ms, marks after break 0.013 to 0.020 ms; 1 break a jiffy late"},
        {{{0s, 92500ns, 12us}, {22676us, 92us, 12400ns, true}, {30ms, 1ms, 2ms, true}, {27324us, 93us, 12us}},
         "closed after 4 frames, 37.50 frames a second, from break to break 22.676 to 30.000 ms; breaks held 0.092 to 1.000 ms, marks after break 0.012 to 2.000 ms; 2 breaks a jiffy late"},
        // the last break had no write after it
        {{{0s, 92us, 12us}, {25ms, 95us, std::nullopt}},
         "closed after 2 frames, 40.00 frames a second, from break to break 25.000 to 25.000 ms; breaks held 0.092 to 0.095 ms, marks after break 0.012 to 0.012 ms; 0 breaks a jiffy late"},
        {{{0s, 92us, std::nullopt}}, "closed after 1 frame; breaks held 0.092 to 0.092 ms; 0 breaks a jiffy late"},
    };
    for (const Case &item : cases) EXPECT_EQ(account_of(item.frames), item.account);
}

}  // namespace
