// A wait that ends at its moment or just after it, never before, as a real interface's own clock
// times a break: for the tool's waits between the driver's calls and for the virtual line's.
#pragma once

#include <chrono>
#include <functional>

namespace ftd2xx_common {

using WaitClock = std::chrono::steady_clock;

// The system's sleep alone is not enough: Linux adds the thread's timer slack (50 us by default)
// to every sleep, and Windows sleeps in steps of its timer's period, ending a shorter wait at
// once. So the first wait asks for the finest timer, and on Windows the last stretch is a spin.
void wait_until(WaitClock::time_point moment);

// The same wait, asking `give_up` at its start and at least every `interval` until the last
// stretch: false as soon as it says so, so that a long wait still hears what ends it.
bool wait_until(WaitClock::time_point moment, WaitClock::duration interval, const std::function<bool()> &give_up);

}  // namespace ftd2xx_common
