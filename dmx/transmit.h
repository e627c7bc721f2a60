#pragma once

#include "dmx/frame.h"
#include "driver/ftd2xx.h"

#include <chrono>
#include <cstdint>
#include <optional>

// How the frames go out. Each wait asked for is the tool's own, between the driver's calls, on top
// of whatever the driver holds itself; without them nothing waits.
struct FrameTiming {
    std::optional<std::chrono::microseconds> break_length;      // at least, from the break's call
    std::optional<std::chrono::microseconds> mark_after_break;  // at least, from the call that ends the break
    std::optional<double> rate;                                 // frames begun a second
    std::optional<std::uint32_t> frames;                        // then it stops as after a key
};

struct Transmission {
    FrameContent content;
    FrameTiming timing;
    bool rate_shown = false;  // the progress line shows the frames a second the line carried
    bool live = false;        // keys steer the frames, and are taken
};

// Sends the frames behind a break, again and again, until a key press waits or the frames asked
// for are sent; then sets RTS and closes the device. On a failure its message has been printed.
bool transmit_until_key(FT_HANDLE handle, const Transmission &transmission);
