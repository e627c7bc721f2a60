/*
 * Works out the bytes of each frame from the run's content and the time elapsed. next_place
 * derives a frame's PatternPlace from the one before, and build_frame turns that place into slots;
 * nothing is remembered here, so the caller must carry the place along. Walks and ramps divide by
 * pattern_time, which must then be above 0, and a walk needs at least one chosen channel.
 */
#include "dmx/frame.h"

#include <algorithm>

// Up over the first half of the round, down over the second.
long long ramp_height(const FrameContent &content, std::chrono::microseconds elapsed) {
    // With a round of 10 s, 12 s is 2 s into the second round, so the height is 4,000,000.
    const long long round = content.pattern_time.count(), into = elapsed.count() % round;
    return 2 * into <= round ? 2 * into : 2 * (round - into);
}

std::uint8_t level_at(const FrameContent &content, long long height, std::uint8_t top) {
    const long long round = content.pattern_time.count();
    // Half a round is added so that the division rounds to nearest: height 4,000,000 of 10,000,000
    // with top 255 gives 102. At full height the result is exactly top.
    return static_cast<std::uint8_t>((height * top + round / 2) / round);
}

std::uint8_t ramp_level(const FrameContent &content, const PatternPlace &place) {
    return level_at(content, place.ramp_height, content.value);
}

namespace {

long long halves_begun(const FrameContent &content, std::chrono::microseconds elapsed) {
    return 2 * elapsed.count() / content.pattern_time.count();
}

// A rising half ends at the top, a falling one at 0.
long long end_of_half(const FrameContent &content, long long half) {
    return half % 2 == 0 ? content.pattern_time.count() : 0;
}

unsigned first_chosen(const FrameContent &content) { return nth_channel(content.chosen.channels, 0); }

// The fixtures of a footprint walk: from the lowest channel chosen, up to the frame's last slot.
std::size_t fixtures(const FrameContent &content) {
    // With 512 slots, first channel 1 and footprint 10 this gives 52; the last fixture starts at
    // 511 and light_fixture cuts it to two slots.
    return (content.slots - first_chosen(content)) / content.footprint + 1;
}

void light_fixture(std::uint8_t *slots, const FrameContent &content, unsigned start) {
    const unsigned first = first_chosen(content);
    for (unsigned offset = 0; offset < content.footprint && start + offset <= content.slots; ++offset) {
        const std::size_t model = first - 1 + offset;
        slots[start - 1 + offset] = content.chosen.channels[model] ? content.chosen.levels[model] : 0;
    }
}

}  // namespace

PatternPlace next_place(const FrameContent &content, const PatternPlace &before, std::chrono::microseconds elapsed) {
    PatternPlace place = before;
    switch (content.pattern) {
    case Pattern::walk: {
        const auto due = static_cast<std::size_t>(elapsed / content.pattern_time);
        // A late frame catches up one step at a time: from step 3 with 6 due, the next frames take
        // 4, 5 and 6.
        place.walk_step = std::clamp(due, before.walk_step, before.walk_step + 1);
        break;
    }
    case Pattern::ramp: {
        place.ramp_half = halves_begun(content, elapsed);
        // In half 0 this asks about half -1, but the answer goes unused, as end_missed needs a
        // half later than the one before.
        const long long end = end_of_half(content, place.ramp_half - 1);
        // With a 1 s round and value 255, frames at 480 and 520 ms would both show 245; the second
        // is put at the top instead. Levels are compared, not heights, so an end already reached
        // by rounding is not repeated.
        const bool end_missed =
            place.ramp_half > before.ramp_half &&
            level_at(content, before.ramp_height, content.value) != level_at(content, end, content.value);
        place.ramp_height = end_missed ? end : ramp_height(content, elapsed);
        break;
    }
    case Pattern::steady: break;
    }
    return place;
}

std::size_t walk_steps(const FrameContent &content) {
    return content.footprint == 0 ? content.chosen.channels.count() : fixtures(content);
}

unsigned lit_channel(const FrameContent &content, const PatternPlace &place) {
    if (content.footprint == 0) return nth_channel(content.chosen.channels, place.walk_step);
    // walk_step keeps growing, so it is wrapped here; nth_channel does its own wrapping above.
    return first_chosen(content) + static_cast<unsigned>(place.walk_step % fixtures(content)) * content.footprint;
}

std::size_t build_frame(FrameBuffer &frame, const FrameContent &content, const PatternPlace &place) {
    frame[0] = content.start_code;
    std::uint8_t *const slots = frame + 1;
    // Cleared first because the patterns below write only the channels they light, and the buffer
    // may still hold an earlier frame.
    std::fill(slots, slots + content.slots, 0);
    const Channels &channels = content.chosen.channels;
    const Levels &levels = content.chosen.levels;
    switch (content.pattern) {
    case Pattern::walk: {
        const unsigned lit = lit_channel(content, place);
        if (content.footprint == 0)
            slots[lit - 1] = levels[lit - 1];
        else
            light_fixture(slots, content, lit);
        break;
    }
    case Pattern::ramp:
        for (std::size_t slot = 0; slot < content.slots; ++slot)
            if (channels[slot]) slots[slot] = level_at(content, place.ramp_height, levels[slot]);
        break;
    case Pattern::steady:
        for (std::size_t slot = 0; slot < content.slots; ++slot)
            if (channels[slot]) slots[slot] = levels[slot];
        break;
    }
    return 1 + content.slots;
}
