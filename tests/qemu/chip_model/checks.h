// The checks of the chip model's modes, one a mode of tests/qemu/modes (modes.cpp lists them):
// each judges the run's folder, prints what the run showed or its problems, and returns 0 when
// the run passed.
#pragma once

#include "tests/qemu/chip_model/model_run.h"
#include "tests/qemu/guest_runs.h"

#include <string>

namespace guest_check::chip_model {

int check_key(const Run &run);       // key_unplug.cpp
int check_unplug(const Run &run);    // key_unplug.cpp
int check_stalled(const Run &run);   // cts_off.cpp
int check_cts_off(const Run &run);   // cts_off.cpp: the recover and pause runs
int check_careless(const Run &run);  // careless.cpp
int check_held(const Run &run);      // careless.cpp
int check_escapes(const Run &run);   // escapes.cpp
int check_counted(const Run &run);   // counted.cpp
int check_live(const Run &run);      // live.cpp
int check_chosen(const Run &run);    // chosen.cpp

// A counted run judged, after the device list given whole: the output, the frames at the model's
// chip as the options asked, and the chip's modem lines; returns the breaks at the chip.
unsigned judge_counted_run(const Run &run, const ModelRun &model, const std::string &listing);  // counted.cpp

}  // namespace guest_check::chip_model
