/*
 * Judges the receiver's summary frame by frame, then its totals, and counts the whole frames for
 * the caller to set against breaks and progress messages. A frame is whole when its slot count,
 * start code and values text all match what a full frame of the run's value gives.
 */
#include "tests/qemu/chip_model/summary.h"

#include "tests/qemu/chip_model/model_run.h"

#include <cstdio>

namespace guest_check::chip_model {

unsigned judge_frames(const std::vector<std::string> &summary, unsigned value, bool unplugged) {
    char whole[64];
    // With value 255 and 512 slots this is "ff*512", compared as text with the frame's values
    // field.
    std::snprintf(whole, sizeof whole, "%02x*%u", value, full_slots);
    const auto frames = lines_named(summary, "frame");
    unsigned complete = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto &frame = frames[i];
        const bool is_whole =
            number(frame, "slots") == full_slots && frame.at("start") == "00" && frame.at("values") == whole;
        // Only the last frame of an unplugged run may be short. Its break is still judged, its
        // mark after break only if it is whole.
        const bool may_be_short = unplugged && i + 1 == frames.size();
        if (frame.count("reject")) problem("frame " + std::to_string(i + 1) + " rejected: " + frame.at("reject"));
        if (is_whole)
            ++complete;
        else if (!may_be_short)
            problem("frame " + std::to_string(i + 1) + " is not whole: slots=" + frame.at("slots") +
                    " start=" + frame.at("start"));
        if (number(frame, "break") < break_floor_us)
            problem("frame " + std::to_string(i + 1) + " had a break of " + frame.at("break"));
        if (is_whole && number(frame, "mab") < mark_floor_us)
            problem("frame " + std::to_string(i + 1) + " had a mark after break of " + frame.at("mab"));
    }
    if (auto total = line_named(summary, "total frames")) {
        if (number(*total, "frames") != frames.size())
            problem("the summary lists " + std::to_string(frames.size()) + " frames of " + (*total)["frames"]);
        judge_receiver_counts(*total);
    }
    return complete;
}

// Taken by value because operator[], used for the message, needs a non-const object.
void judge_receiver_counts(Fields total) {
    for (const char *count : {"rejected", "cut", "data-in-break"})
        if (number(total, count) != 0) problem(std::string("the receiver counted ") + count + "=" + total[count]);
}

}  // namespace guest_check::chip_model
