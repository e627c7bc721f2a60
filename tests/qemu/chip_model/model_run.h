// What a run of the chip model left, as the checkers of its modes read it: the model's report and
// the receiver's summary, whose lines are facts of the form "name key=value ...".
#pragma once

#include "driver/common/dmx512.h"
#include "tests/qemu/guest_check.h"
#include "tests/qemu/guest_runs.h"

#include <optional>
#include <string>
#include <vector>

namespace guest_check::chip_model {

// DMX512's figures in the units of the report and the summary.
inline constexpr double dmx512_rate = dmx512::bit_rate;
inline constexpr double break_floor_us = dmx512::least_break.count(),
                        mark_floor_us = dmx512::least_mark_after_break.count();
inline constexpr unsigned full_slots = dmx512::most_slots;

// The one line so named; a problem when there is not one.
std::optional<Fields> line_named(const std::vector<std::string> &lines, const std::string &name);

// A field as a number, -1 when the line has none of that key.
double number(const Fields &values, const std::string &key);

// What every run of the model left: the model's report and the receiver's summary, the model
// silent on standard error and ended with status 0, as the chip the run asked for.
struct ModelRun {
    std::vector<std::string> report, summary;
    std::string product;  // the chip's USB product string, which dmxtest lists
};

ModelRun read_model_run(const Run &run);

}  // namespace guest_check::chip_model
