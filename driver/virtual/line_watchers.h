// The watchers of the line that the scenario asks for: the waveform and the receiver's summary.
#pragma once

#include "driver/virtual/line.h"
#include "driver/virtual/scenario.h"

#include <memory>
#include <vector>

namespace virtual_interface {

std::vector<std::unique_ptr<LineWatcher>> line_watchers(const Scenario &scenario);

}  // namespace virtual_interface
