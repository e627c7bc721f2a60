// What dmxtest printed in a run on the chip model (RUN/output) and the status it ended with
// (RUN/status): the device list and the value, then its progress messages and what follows them.
#pragma once

#include "tests/qemu/guest_runs.h"

#include <string>
#include <vector>

namespace guest_check::chip_model {

struct Printed {
    unsigned frames = 0;  // progress messages: frames begun
    std::string failure;  // the one failure message after them, if any
};

// The device list, the value and at least FRAMES progress messages; then, unplugged, one failure
// of the transmit loop and status 255, else nothing and status 0.
Printed judge_output(const Run &run, const std::string &chip_product, bool unplugged);

struct Progress {
    unsigned frames = 0, short_writes = 0;
};

// The progress messages after the device list and the value, each maybe followed by the
// short-write warning, to the end of the output; and an exit status of 0.
Progress judge_progress(const std::string &run, const std::string &product, unsigned value);

// The progress messages of a counted run after the device list given whole: exactly FRAMES of
// them, with, in a walk, the channel lit; returns those channels.
std::vector<unsigned> judge_counted_output(const Run &run, const std::string &listing, bool walk);

}  // namespace guest_check::chip_model
