#include "driver/common/wait.h"

#include <algorithm>
#include <thread>

#if defined(_WIN32)
// timeapi.h needs the types of windows.h first.
#include <windows.h>

#include <timeapi.h>
#else
#include <sys/prctl.h>
#endif

namespace ftd2xx_common {
namespace {

#if defined(_WIN32)
// More than a sleep overshoots with the timer's period at 1 ms.
constexpr WaitClock::duration spin_time = std::chrono::milliseconds(3);

bool ask_for_the_finest_timer() { return timeBeginPeriod(1) == TIMERR_NOERROR; }
#else
constexpr WaitClock::duration spin_time = WaitClock::duration::zero();

bool ask_for_the_finest_timer() { return prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0; }
#endif

void use_the_finest_timer() { [[maybe_unused]] static const bool finest = ask_for_the_finest_timer(); }

}  // namespace

void wait_until(WaitClock::time_point moment) {
    use_the_finest_timer();
    if (WaitClock::now() + spin_time < moment) std::this_thread::sleep_until(moment - spin_time);
    while (WaitClock::now() < moment) std::this_thread::yield();
}

// Sleeps in steps of at most an interval, each ending an interval before the moment, so that a
// sleep's overshoot never makes the moment late; the rest is the plain wait's.
bool wait_until(WaitClock::time_point moment, WaitClock::duration interval, const std::function<bool()> &give_up) {
    use_the_finest_timer();
    for (;;) {
        if (give_up()) return false;
        const WaitClock::time_point now = WaitClock::now();
        if (moment - now <= interval) break;
        std::this_thread::sleep_until(now + std::min(interval, moment - now - interval));
    }
    wait_until(moment);
    return true;
}

}  // namespace ftd2xx_common
