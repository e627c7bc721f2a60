#pragma once

#include "dmx/channel_value.h"
#include "dmx/channels.h"
#include "driver/common/dmx512.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

// How the chosen channels' levels move from frame to frame: they stay, one channel (or one
// fixture's channels) at a time carries them, or they rise from 0 to each one's level and fall
// back.
enum class Pattern { steady, walk, ramp };

// What the frames of a run carry: by default the start code 0 and 512 slots of the value.
struct FrameContent {
    std::uint8_t start_code = dmx512::null_start_code;
    std::size_t slots = dmx512::most_slots;
    std::uint8_t value = default_channel_value;
    ChosenChannels chosen = every_channel(dmx512::most_slots, default_channel_value);  // the others carry 0
    Pattern pattern = Pattern::steady;
    std::chrono::microseconds pattern_time{};  // a walk's time on each step; a ramp's round, up and down
    unsigned footprint = 0;  // a walk's fixture: its channels from the lowest chosen, up; 0: one channel
};

using FrameBuffer = std::uint8_t[dmx512::largest_frame];

// How far a ramp has risen `elapsed` into the run, by the time alone: from 0 to the round's length
// at its top.
long long ramp_height(const FrameContent &content, std::chrono::microseconds elapsed);

// The level of a channel whose own level is `top`, at that height, rounded to the nearest.
std::uint8_t level_at(const FrameContent &content, long long height, std::uint8_t top);

// Where a walk or a ramp stands in one frame. The first frame's is the default.
struct PatternPlace {
    std::size_t walk_step = 0;  // steps on from the first, counting round
    long long ramp_half = 0;    // halves of the ramp's round begun before: even rising, odd falling
    long long ramp_height = 0;
};

// The place of the frame that begins `elapsed` into the run, after the frame at `before`. It
// follows the time, but a walk moves on by at most one step a frame, so that none is ever
// skipped, and the first frame past a ramp's top or bottom carries that end's levels exactly,
// unless the frame before it already did.
PatternPlace next_place(const FrameContent &content, const PatternPlace &before, std::chrono::microseconds elapsed);

// How many steps a walk takes before it comes round again: its channels, or its fixtures.
std::size_t walk_steps(const FrameContent &content);

// The channel that the walk lights at its place; with a footprint, the fixture's first.
unsigned lit_channel(const FrameContent &content, const PatternPlace &place);

// The level of the value at the ramp's place, as the progress line shows it.
std::uint8_t ramp_level(const FrameContent &content, const PatternPlace &place);

// The frame as it stands at the place; returns how many of its bytes are sent.
std::size_t build_frame(FrameBuffer &frame, const FrameContent &content, const PatternPlace &place = {});
