// A frame as the line hands it to its watchers: its break, a mark after break of 12 us and one
// byte of 0, ended by the next break; each frame a millisecond after the one numbered before it.
#pragma once

#include "driver/virtual/line.h"

namespace virtual_interface {

inline LineFrame one_byte_frame(FrameNumber number, LineTime break_length = std::chrono::microseconds(92)) {
    using std::chrono::microseconds;
    LineFrame frame;
    frame.number = number;
    frame.break_begin = microseconds(1000) * static_cast<long long>(number);
    frame.break_end = frame.break_begin + break_length;
    frame.format.bit_time = microseconds(4);
    frame.format.byte_time = microseconds(44);
    frame.bytes.push_back({frame.break_end + microseconds(12), 0});
    frame.end = frame.break_begin + microseconds(900);
    frame.ended_by_break = true;
    return frame;
}

}  // namespace virtual_interface
