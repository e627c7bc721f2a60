// The model's waveform of its line, read back bit by bit and set beside the receiver's summary.
#pragma once

#include <string>
#include <vector>

namespace guest_check::chip_model {

// The model's waveform (RUN/line.vcd) and its receiver's summary tell of the same line: as many
// frames, each with the same break and mark after break (to the waveform's step and the summary's
// tenth of a microsecond, 0.15 us in all) and the same slots.
void judge_waveform(const std::string &run, const std::vector<std::string> &summary);

}  // namespace guest_check::chip_model
