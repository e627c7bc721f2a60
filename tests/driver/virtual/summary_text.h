// The receiver's summary as it lists a frame of DMX512's own figures, built from
// driver/common/dmx512.h so that the expected lines follow a change of its timing.
#pragma once

#include "driver/common/dmx512.h"

#include <chrono>
#include <string>

namespace tool_test {

// "92.0us": the summary's microseconds, to a tenth.
inline std::string us(std::chrono::nanoseconds time) {
    return std::to_string(time.count() / 1000) + "." + std::to_string(time.count() % 1000 / 100) + "us";
}

inline const std::chrono::microseconds plain_period =
    dmx512::least_period(dmx512::least_break, dmx512::least_mark_after_break, dmx512::most_slots);

// A frame at the least break and mark after break, of start code 0 and 512 slots of `slots`.
inline std::string plain_frame_listed(const std::string &slots = "ff") {
    return "break=" + us(dmx512::least_break) + " mab=" + us(dmx512::least_mark_after_break) +
           " slots=" + std::to_string(dmx512::most_slots) + " start=00 values=" + slots + "*" +
           std::to_string(dmx512::most_slots);
}

}  // namespace tool_test
