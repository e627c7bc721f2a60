/*
 * Keeps running counts and extremes of break, mark and period times as they are reported, and
 * turns them into one line of text on request, leaving out the spreads that got no value.
 */
#include "driver/linux/run_figures.h"

#include <cstdio>
#include <utility>

namespace ftd2xx_linux {
namespace {

std::string milliseconds(RunFigures::Clock::duration time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double, std::milli>(time).count());
    return text;
}

}  // namespace

void RunFigures::break_made(Clock::time_point at) {
    // The first break only starts the measurement; each later one adds the period since the break
    // before it.
    if (frames_++ == 0)
        first_break_ = at;
    else
        periods_.add(at - last_break_);
    last_break_ = at;
}

// The rate is that of the periods, frames - 1 of them: the last frame has no break after it to end it.
std::string RunFigures::account() const {
    std::string text = "closed after " + std::to_string(frames_) + (frames_ == 1 ? " frame" : " frames");
    if (!periods_.empty()) {
        char rate[32];
        // Breaks at 0, 25 and 50 ms are 3 frames but 2 periods: 2 / 0.05 s gives "40.00".
        std::snprintf(rate, sizeof rate, "%.2f",
                      static_cast<double>(frames_ - 1) /
                          std::chrono::duration<double>(last_break_ - first_break_).count());
        text += std::string(", ") + rate + " frames a second, from break to break " + milliseconds(periods_.least) +
                " to " + milliseconds(periods_.most) + " ms";
    }
    const char *separator = "; ";
    for (auto [spread, name] : {std::pair{&breaks_, "breaks held "}, std::pair{&marks_, "marks after break "}}) {
        if (spread->empty()) continue;
        text +=
            separator + std::string(name) + milliseconds(spread->least) + " to " + milliseconds(spread->most) + " ms";
        // The first spread printed follows "; " and the next ", ", even when the breaks are left
        // out.
        separator = ", ";
    }
    if (frames_ > 0) text += "; " + std::to_string(late_) + (late_ == 1 ? " break" : " breaks") + " a jiffy late";
    return text;
}

}  // namespace ftd2xx_linux
