#include "dmx/pacing.h"

#include <thread>

#if defined(_WIN32)
// timeapi.h needs the types of windows.h first.
#include <windows.h>

#include <timeapi.h>
#endif

namespace {

// How long before the moment the sleep ends: more than the system's sleep overshoots. Windows
// sleeps in steps of its timer's period, which the tool asks to be 1 ms.
#if defined(_WIN32)
constexpr PaceClock::duration spin_time = std::chrono::milliseconds(3);
#else
constexpr PaceClock::duration spin_time = std::chrono::microseconds(200);
#endif

void sleep_finely() {
#if defined(_WIN32)
    [[maybe_unused]] static const bool asked = timeBeginPeriod(1) == TIMERR_NOERROR;
#endif
}

}  // namespace

void wait_until(PaceClock::time_point moment) {
    sleep_finely();
    if (PaceClock::now() + spin_time < moment) std::this_thread::sleep_until(moment - spin_time);
    while (PaceClock::now() < moment) std::this_thread::yield();
}

PaceClock::time_point Pacing::begin_frame() {
    const PaceClock::time_point now = PaceClock::now();
    if (!period_) return now;
    if (!due_ || now > *due_)
        due_ = now;
    else
        wait_until(*due_);
    const PaceClock::time_point begin = *due_;
    *due_ += *period_;
    return begin;
}
