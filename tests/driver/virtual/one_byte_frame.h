// A frame as the line hands it to its watchers: its break, a mark after break of the least and one
// byte of 0, ended by the next break; each frame a millisecond after the one numbered before it.
#pragma once

#include "driver/common/dmx512.h"
#include "driver/virtual/line.h"

namespace virtual_interface {

inline LineFrame one_byte_frame(FrameNumber number, LineTime break_length = dmx512::least_break) {
    using std::chrono::microseconds;
    LineFrame frame;
    frame.number = number;
    frame.break_begin = microseconds(1000) * static_cast<long long>(number);
    frame.break_end = frame.break_begin + break_length;
    frame.format.bit_time = dmx512::bit_time;
    frame.format.byte_time = dmx512::byte_time;
    frame.bytes.push_back({frame.break_end + dmx512::least_mark_after_break, 0});
    frame.end = frame.break_begin + microseconds(900);
    frame.ended_by_break = true;
    return frame;
}

}  // namespace virtual_interface
