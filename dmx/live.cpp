/*
 * Applies live keys to its own copy of the frame content, which the transmit loop reads again for
 * each frame. The constructor fixes which channels the level keys reach. Levels change at once,
 * while walk steps add up until the schedule collects them.
 */
#include "dmx/live.h"

#include <algorithm>
#include <utility>

LiveSteering::LiveSteering(const FrameContent &content) : content_(content) {
    // Chosen once, so a channel taken down to 0 can still be raised.
    for (std::size_t channel = 0; channel < content.slots; ++channel)
        moved_[channel] = content.chosen.channels[channel] && content.chosen.levels[channel] > 0;
    if (moved_.none()) moved_ = content.chosen.channels;
}

// Each channel clamps alone: 250 and 100 moved up ten and back down end at 245 and 100.
void LiveSteering::move_levels(int by) {
    for (std::size_t channel = 0; channel < content_.slots; ++channel)
        if (moved_[channel])
            content_.chosen.levels[channel] =
                static_cast<std::uint8_t>(std::clamp(content_.chosen.levels[channel] + by, 0, 255));
}

void LiveSteering::set_levels(std::uint8_t level) {
    for (std::size_t channel = 0; channel < content_.slots; ++channel)
        if (moved_[channel]) content_.chosen.levels[channel] = level;
}

bool LiveSteering::take(LiveKey key) {
    switch (key) {
    case LiveKey::stop: return false;
    case LiveKey::next:
    case LiveKey::previous:
        if (content_.pattern != Pattern::walk) break;
        steps_ += key == LiveKey::next ? 1 : -1;
        // Steps are collected only while held, so stepping also holds the walk.
        held_ = true;
        break;
    case LiveKey::hold: held_ = content_.pattern != Pattern::steady && !held_; break;
    case LiveKey::up: move_levels(1); break;
    case LiveKey::down: move_levels(-1); break;
    case LiveKey::up_ten: move_levels(10); break;
    case LiveKey::down_ten: move_levels(-10); break;
    case LiveKey::zero: set_levels(0); break;
    case LiveKey::full: set_levels(255); break;
    case LiveKey::none: break;
    }
    return true;
}

std::uint8_t LiveSteering::level() const {
    std::uint8_t highest = 0;
    for (std::size_t channel = 0; channel < content_.slots; ++channel)
        if (moved_[channel]) highest = std::max(highest, content_.chosen.levels[channel]);
    return highest;
}

long long LiveSteering::take_steps() { return std::exchange(steps_, 0); }
