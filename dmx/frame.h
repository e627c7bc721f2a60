#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t dmx_slot_count = 512;
constexpr std::size_t dmx_frame_size = 1 + dmx_slot_count;
constexpr std::uint8_t dmx_start_code = 0;

// The start code followed by 512 slots that all carry the channel value.
void build_frame(std::uint8_t (&frame)[dmx_frame_size], std::uint8_t channel_value);
