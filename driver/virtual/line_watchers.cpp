#include "driver/virtual/line_watchers.h"

#include "driver/virtual/receiver_summary.h"
#include "driver/virtual/waveform.h"

namespace virtual_interface {

std::vector<std::unique_ptr<LineWatcher>> line_watchers(const Scenario &scenario) {
    std::vector<std::unique_ptr<LineWatcher>> watchers;
    if (!scenario.waveform_path.empty())
        watchers.push_back(std::make_unique<Waveform>(scenario.waveform_path, scenario.line_frames));
    if (!scenario.summary_path.empty())
        watchers.push_back(std::make_unique<ReceiverSummary>(scenario.summary_path, scenario.line_frames));
    return watchers;
}

}  // namespace virtual_interface
