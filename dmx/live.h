// A live run: keys that steer the frames while they go out, each change from the next frame on.
#pragma once

#include "console/console.h"
#include "dmx/frame.h"

#include <cstddef>

// What the keys have made of a run's frames: the levels nudged, a walk or a ramp held, a walk
// stepped by hand.
class LiveSteering {
public:
    // The levels that the keys move are those of the channels lit at the start, or of every
    // chosen channel when none is.
    explicit LiveSteering(const FrameContent &content);

    // Takes a key; false when it asks the run to stop.
    bool take(LiveKey key);

    const FrameContent &content() const { return content_; }
    bool held() const { return held_; }
    // The highest level the keys move, as the progress line shows it.
    std::uint8_t level() const;
    // The walk's steps taken by hand since the last call, forward or back.
    long long take_steps();

private:
    void move_levels(int by);
    void set_levels(std::uint8_t level);

    FrameContent content_;
    Channels moved_;
    bool held_ = false;
    long long steps_ = 0;
};
