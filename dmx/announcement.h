#pragma once

#include "dmx/transmit.h"

#include <string>

// Says what the frames will carry before the first goes out: the value, and what a person asked
// for beyond the plain run's frames, so that the console shows what the rig should do.
void announce_frames(const Transmission &transmission);

// Seconds as a person writes them, and as the options take them: 60, 0.5, 0.125.
std::string seconds_text(std::chrono::microseconds time);
