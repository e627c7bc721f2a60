// The watchers of the line a run asks for: the waveform and the receiver's summary, each written
// to its file when a path is given.
#pragma once

#include "driver/virtual/line.h"

#include <memory>
#include <string>
#include <vector>

namespace virtual_interface {

std::vector<std::unique_ptr<LineWatcher>> line_watchers(const std::string &waveform_path,
                                                        const std::string &summary_path, unsigned frames_listed);

}  // namespace virtual_interface
