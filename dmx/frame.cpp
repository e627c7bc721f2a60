/*
 * Fills the one buffer that transmit_until_key sends for every frame.
 */
#include "dmx/frame.h"

#include <algorithm>

void build_frame(std::uint8_t (&frame)[dmx_frame_size], std::uint8_t channel_value) {
    frame[0] = dmx_start_code;
    std::fill(frame + 1, frame + dmx_frame_size, channel_value);
}
