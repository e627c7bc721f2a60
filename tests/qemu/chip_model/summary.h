// The receiver's summary of the model's line judged: the frames whole, the receiver's totals
// clean.
#pragma once

#include "tests/qemu/guest_check.h"

#include <string>
#include <vector>

namespace guest_check::chip_model {

// Every frame whole, but in a run that failed the last, which may have been cut short by the
// unplug; returns the frames whole.
unsigned judge_frames(const std::vector<std::string> &summary, unsigned value, bool unplugged);

// The receiver's totals: nothing rejected, cut, or sent under a break.
void judge_receiver_counts(Fields total);

}  // namespace guest_check::chip_model
