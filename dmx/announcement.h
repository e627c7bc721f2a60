#pragma once

#include "dmx/transmit.h"

// Says what the frames will carry before the first goes out: the value, and what a person asked
// for beyond the plain run's frames, so that the console shows what the rig should do.
void announce_frames(const Transmission &transmission);
