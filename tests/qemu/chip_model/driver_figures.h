// The driver's own account of a key run set beside the chip's: its waits timed inside dmxtest's
// calls to the tty (RUN/tty-calls.txt), and the figures its close traced (RUN/trace).
#pragma once

#include <string>
#include <vector>

namespace guest_check::chip_model {

// The driver's own waits, timed inside dmxtest's calls to the tty (tty_call_times.so), where the
// bus's latency, which the chip's figures include, plays no part: a break of at least 92 µs from
// each break-on's return to the break-off, and a mark of at least 12 µs from its return to the write.
void judge_driver_waits(const std::string &run, unsigned breaks);

// The figures the driver's close traced within the chip's summary of the same frames.
void judge_figures(const std::string &run, const std::vector<std::string> &summary);

}  // namespace guest_check::chip_model
