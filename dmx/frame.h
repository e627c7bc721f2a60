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

// The level that a ramp has reached `elapsed` into the run, by the time alone.
std::uint8_t ramp_level(const FrameContent &content, std::chrono::microseconds elapsed);

// Where a walk or a ramp stands in one frame. The first frame's is the default.
struct PatternPlace {
    std::size_t walk_step = 0;  // channels on from the lowest, counting round the list
    long long ramp_half = 0;    // halves of the ramp's round begun before: even rising, odd falling
    std::uint8_t ramp_level = 0;
};

// The place of the frame that begins `elapsed` into the run, after the frame at `before`. It
// follows the time, but a walk moves on by at most one channel a frame, so that none is ever
// skipped, and the first frame past a ramp's top or bottom carries that end's level exactly,
// unless the frame before it already did.
PatternPlace next_place(const FrameContent &content, const PatternPlace &before, std::chrono::microseconds elapsed);

// The channel that the walk lights at its place.
unsigned lit_channel(const FrameContent &content, const PatternPlace &place);

// The frame as it stands at the place; returns how many of its bytes are sent.
std::size_t build_frame(FrameBuffer &frame, const FrameContent &content, const PatternPlace &place = {});
