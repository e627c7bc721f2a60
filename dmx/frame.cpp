#include "dmx/frame.h"

#include <algorithm>

// Up over the first half of the round, down over the second, rounded to the nearest level.
std::uint8_t ramp_level(const FrameContent &content, std::chrono::microseconds elapsed) {
    const long long round = content.pattern_time.count(), into = elapsed.count() % round;
    const long long height = 2 * into <= round ? 2 * into : 2 * (round - into);
    return static_cast<std::uint8_t>((height * content.value + round / 2) / round);
}

namespace {

long long halves_begun(const FrameContent &content, std::chrono::microseconds elapsed) {
    return 2 * elapsed.count() / content.pattern_time.count();
}

// A rising half ends at the top, a falling one at 0.
std::uint8_t end_of_half(const FrameContent &content, long long half) { return half % 2 == 0 ? content.value : 0; }

}  // namespace

PatternPlace next_place(const FrameContent &content, const PatternPlace &before, std::chrono::microseconds elapsed) {
    PatternPlace place = before;
    switch (content.pattern) {
    case Pattern::walk: {
        const auto due = static_cast<std::size_t>(elapsed / content.pattern_time);
        place.walk_step = std::clamp(due, before.walk_step, before.walk_step + 1);
        break;
    }
    case Pattern::ramp: {
        place.ramp_half = halves_begun(content, elapsed);
        const std::uint8_t end = end_of_half(content, place.ramp_half - 1);
        const bool end_missed = place.ramp_half > before.ramp_half && before.ramp_level != end;
        place.ramp_level = end_missed ? end : ramp_level(content, elapsed);
        break;
    }
    case Pattern::steady: break;
    }
    return place;
}

unsigned lit_channel(const FrameContent &content, const PatternPlace &place) {
    return nth_channel(content.channels, place.walk_step);
}

std::size_t build_frame(FrameBuffer &frame, const FrameContent &content, const PatternPlace &place) {
    frame[0] = content.start_code;
    std::uint8_t *const slots = frame + 1;
    std::fill(slots, slots + content.slots, 0);
    if (content.pattern == Pattern::walk) {
        slots[lit_channel(content, place) - 1] = content.value;
        return 1 + content.slots;
    }
    const std::uint8_t level = content.pattern == Pattern::ramp ? place.ramp_level : content.value;
    for (std::size_t slot = 0; slot < content.slots; ++slot)
        if (content.channels[slot]) slots[slot] = level;
    return 1 + content.slots;
}
