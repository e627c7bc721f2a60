#pragma once

#include "dmx/channel_value.h"
#include "dmx/channels.h"
#include "driver/common/dmx512.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

// How the chosen channels' level moves from frame to frame: it stays, one channel at a time carries
// it, or it rises from 0 to the value and falls back.
enum class Pattern { steady, walk, ramp };

// What the frames of a run carry: by default the start code 0 and 512 slots of the value.
struct FrameContent {
    std::uint8_t start_code = dmx512::null_start_code;
    std::size_t slots = dmx512::most_slots;
    std::uint8_t value = default_channel_value;
    Channels channels = first_channels(dmx512::most_slots);  // the others carry 0
    Pattern pattern = Pattern::steady;
    std::chrono::microseconds pattern_time{};  // a walk's time on each channel; a ramp's round, up and down
};

using FrameBuffer = std::uint8_t[dmx512::largest_frame];

// The frame as it stands `elapsed` into the run; returns how many of its bytes are sent.
std::size_t build_frame(FrameBuffer &frame, const FrameContent &content, std::chrono::microseconds elapsed);

// The channel that a walk lights, and the level that a ramp has reached, `elapsed` into the run.
unsigned walked_channel(const FrameContent &content, std::chrono::microseconds elapsed);
std::uint8_t ramp_level(const FrameContent &content, std::chrono::microseconds elapsed);
