#include "tests/qemu/chip_model/driver_figures.h"

#include "tests/driver/linux/run_account.h"
#include "tests/qemu/chip_model/model_run.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace guest_check::chip_model {
namespace {

// What the driver's close traced of the run: the trace's last line.
std::optional<RunAccount> driver_figures(const std::string &trace) {
    const auto lines = lines_of(trace);
    const std::string line = lines.empty() ? std::string() : lines.back();
    if (auto figures = run_account(line)) return figures;
    problem("the trace does not end with the close's figures of the run: \"" + visible(line) + "\"");
    return std::nullopt;
}

// The breaks the driver judged a jiffy late, from the time each break-on took (BreakTiming). A
// driver that took its break-ons' jitter for the drain's waits would judge most of them so, and
// move every later break back; the counts measured are in docs/chip-model.md. A count, not a time.
constexpr double late_breaks_most = 1.0 / 3;  // of the frames

void judge_late_breaks(const RunAccount &figures) {
    if (figures.late > figures.frames * late_breaks_most)
        problem("the driver judged " + std::to_string(figures.late) + " of its " + std::to_string(figures.frames) +
                " breaks a jiffy late, more than a third of them");
}

}  // namespace

void judge_driver_waits(const std::string &run, unsigned breaks) {
    auto calls = line_named(lines_of(read_file(run + "/tty-calls.txt")), "tty-calls");
    if (!calls) return;
    if (number(*calls, "breaks") != breaks)
        problem("dmxtest asked for " + (*calls)["breaks"] + " breaks, " + std::to_string(breaks) + " reached the chip");
    if (number(*calls, "break-held-min-us") < break_floor_us)
        problem("the driver held a break for " + (*calls)["break-held-min-us"] + " us");
    if (number(*calls, "mark-min-us") < mark_floor_us)
        problem("the driver held a mark after break for " + (*calls)["mark-min-us"] + " us");
}

// The chip sees each request after the driver makes it, so these bounds hold (docs/chip-model.md).
void judge_figures(const std::string &run, const std::vector<std::string> &summary) {
    const auto figures = driver_figures(read_file(run + "/trace"));
    auto frames = line_named(summary, "total frames");
    auto breaks = line_named(summary, "total break");
    auto marks = line_named(summary, "total mab");
    auto periods = line_named(summary, "total break-to-break");
    if (!figures || !frames || !breaks || !marks || !periods) return;
    judge_late_breaks(*figures);
    const auto ms = [](const Fields &values, const char *key) {
        return number(values, key) / 1000;  // "123.4us"
    };
    constexpr double written_to = 0.001;  // ms: the trace to a microsecond, the summary to a tenth of one
    if (figures->frames != number(*frames, "frames"))
        problem("the driver traced " + std::to_string(figures->frames) + " frames, the chip saw " +
                (*frames)["frames"]);
    const double chip_rate = 1000 / ms(*periods, "mean");
    if (figures->rate < chip_rate * 0.99 || figures->rate > chip_rate * 1.01)
        problem("the driver traced " + std::to_string(figures->rate) + " frames a second, the chip saw " +
                std::to_string(chip_rate) + ": more than 1 % apart");
    const auto listed = lines_named(summary, "frame");
    if (!listed.empty() && figures->frames > 1 && figures->rate > 0) {
        const double periods_run = figures->frames - 1;
        const double chip_span = periods_run * ms(*periods, "mean");
        const double driver_span = periods_run * 1000 / figures->rate;
        const double rate_written_to = driver_span / figures->rate * 0.005;  // the rate to a hundredth
        const double ends = std::max(ms(listed.front(), "break"), ms(listed.back(), "break"));
        if (std::abs(driver_span - chip_span) > ends + rate_written_to + written_to)
            problem("from the first break to the last the driver's rate gives " + std::to_string(driver_span) +
                    " ms, the chip saw " + std::to_string(chip_span) +
                    " ms: further apart than the longer break at the two ends, " + std::to_string(ends) + " ms");
    }
    const double answer_bound = ms(*breaks, "max") + written_to;
    for (auto [driver, chip, what] : {std::tuple{figures->least_period, ms(*periods, "min"), "least period"},
                                      std::tuple{figures->most_period, ms(*periods, "max"), "most period"}})
        if (driver < chip - answer_bound || driver > chip + answer_bound)
            problem(std::string("the driver's ") + what + " from break to break, " + std::to_string(driver) +
                    " ms, is further than the chip's longest break from the chip's " + std::to_string(chip) + " ms");
    for (auto [driver, chip, what] : {std::tuple{figures->least_break, ms(*breaks, "min"), "least break"},
                                      std::tuple{figures->most_break, ms(*breaks, "max"), "most break"},
                                      std::tuple{figures->least_mark, ms(*marks, "min"), "least mark after break"},
                                      std::tuple{figures->most_mark, ms(*marks, "max"), "most mark after break"}})
        if (driver > chip + written_to)
            problem(std::string("the driver's ") + what + ", " + std::to_string(driver) +
                    " ms, is longer than the chip's " + std::to_string(chip) + " ms");
    if (figures->least_break < break_floor_us / 1000 || figures->least_mark < mark_floor_us / 1000)
        problem("the driver held a break or a mark after break shorter than DMX512's least");
}

}  // namespace guest_check::chip_model
