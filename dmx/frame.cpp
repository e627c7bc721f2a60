#include "dmx/frame.h"

#include "console/console.h"

#include <algorithm>

void build_frame(std::uint8_t (&frame)[dmx_frame_size], std::uint8_t channel_value) {
    frame[0] = dmx_start_code;
    console_print("Set DMX channel values to: %u\n", static_cast<unsigned>(channel_value));
    std::fill(frame + 1, frame + dmx_frame_size, channel_value);
}
