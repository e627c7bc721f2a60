// The checkers of the guests' runs, one for each mode of tests/qemu/modes: each judges what a run
// left in its folder, prints what it found, and returns 0 when the run passed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace guest_check {

// One run, as run_guest.sh gives it to the checker.
struct Run {
    std::string chip, mode, folder;
    unsigned value = 0;                // the value dmxtest sent, 255 when none was given
    unsigned frames = 0;               // the frames after which the run was stopped or the chip acted
    std::vector<std::string> options;  // run_guest.sh's, and dmxtest's own as --NAME=VALUE

    bool with(const std::string &option) const;
    // The value of dmxtest's option --NAME, when the run gave it.
    std::optional<std::string> tool_option(const std::string &name) const;
};

// A mode of tests/qemu/modes: what the guest runs, and the check of what that run left.
struct RunMode {
    const char *name;
    int (*check)(const Run &run);
};

// QEMU's emulated FTDI chip's modes (tests/qemu/usb_serial_run.cpp).
const std::vector<RunMode> &usb_serial_modes();
// The FTDI chip model's modes (tests/qemu/chip_model/modes.cpp).
const std::vector<RunMode> &chip_model_modes();

}  // namespace guest_check
