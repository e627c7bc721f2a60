#include "dmx/frame.h"

#include <algorithm>

unsigned walked_channel(const FrameContent &content, std::chrono::microseconds elapsed) {
    return nth_channel(content.channels, static_cast<std::size_t>(elapsed / content.pattern_time));
}

// Up over the first half of the round, down over the second, rounded to the nearest level.
std::uint8_t ramp_level(const FrameContent &content, std::chrono::microseconds elapsed) {
    const long long round = content.pattern_time.count(), into = elapsed.count() % round;
    const long long height = 2 * into <= round ? 2 * into : 2 * (round - into);
    return static_cast<std::uint8_t>((height * content.value + round / 2) / round);
}

std::size_t build_frame(FrameBuffer &frame, const FrameContent &content, std::chrono::microseconds elapsed) {
    frame[0] = content.start_code;
    std::uint8_t *const slots = frame + 1;
    std::fill(slots, slots + content.slots, 0);
    if (content.pattern == Pattern::walk) {
        slots[walked_channel(content, elapsed) - 1] = content.value;
        return 1 + content.slots;
    }
    const std::uint8_t level = content.pattern == Pattern::ramp ? ramp_level(content, elapsed) : content.value;
    for (std::size_t slot = 0; slot < content.slots; ++slot)
        if (content.channels[slot]) slots[slot] = level;
    return 1 + content.slots;
}
