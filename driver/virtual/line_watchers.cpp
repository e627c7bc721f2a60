/*
 * Turns the two paths into the list of watchers that a line takes ownership of: an empty path adds
 * no watcher, so with both paths empty the line has nobody to hand its frames to.
 */
#include "driver/virtual/line_watchers.h"

#include "driver/virtual/receiver_summary.h"
#include "driver/virtual/waveform.h"

namespace virtual_interface {

std::vector<std::unique_ptr<LineWatcher>> line_watchers(const std::string &waveform_path,
                                                        const std::string &summary_path, unsigned frames_listed) {
    std::vector<std::unique_ptr<LineWatcher>> watchers;
    if (!waveform_path.empty()) watchers.push_back(std::make_unique<Waveform>(waveform_path, frames_listed));
    if (!summary_path.empty()) watchers.push_back(std::make_unique<ReceiverSummary>(summary_path, frames_listed));
    return watchers;
}

}  // namespace virtual_interface
