// What the chip's timeline says about each frame beyond a receiver's view: how long the line was
// idle before each break and how long the frame's bytes took; the model's own time to decide each
// control request's answer; and the report the model writes.
#pragma once

#include "tests/ftdi_chip_model/chip.h"

#include <string>
#include <vector>

namespace ftdi_chip_model {

class TimingReport : public virtual_interface::LineWatcher {
public:
    void frame(const virtual_interface::LineFrame &frame) override;
    void run_ended(LineTime) override {}

    std::vector<LineTime> idle_before_break, frame_bytes;
    // From each request's event to its answer decided: the model's own time, and what interrupted it.
    std::vector<LineTime> deciding;
};

// One fact a line, `name key=value ...`, so that the checker and the benchmarks can read it.
void write_report(const std::string &path, const ChipType &type, const ChipFacts &facts, const TimingReport &timing);

}  // namespace ftdi_chip_model
