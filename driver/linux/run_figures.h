// Measures the frames an open tty sent, for the trace at its close: how many began with a break,
// the mean frame rate, the least and most period from break to break, the least and most break
// and mark after break as the open tty held them, and how many breaks the kernel made a jiffy
// late (BreakTiming's judgement). The open tty hands it the clock readings it takes anyway, and
// one more a frame as it asks for the break's end, so that measuring costs a few comparisons a
// frame; the text is made only when the account is asked for.
#pragma once

#include <chrono>
#include <string>

namespace ftd2xx_linux {

class RunFigures {
public:
    using Clock = std::chrono::steady_clock;

    // The tty had put the line in the break state by this moment.
    void break_made(Clock::time_point at);
    // That break's break-on took a jiffy longer than a break-on takes (BreakTiming::break_took).
    void break_late() { ++late_; }
    // From the break made to the moment its end was asked for; from the break's end to the write.
    void break_held(Clock::duration held) { breaks_.add(held); }
    void mark_held(Clock::duration held) { marks_.add(held); }

    // "closed after 25 frames, 38.21 frames a second, from break to break 25.104 to 27.301 ms;
    // breaks held 0.092 to 0.151 ms, marks after break 0.012 to 0.061 ms; 2 breaks a jiffy late",
    // each part that was measured, the number of frames once a break was made.
    std::string account() const;

private:
    struct Spread {
        Clock::duration least = Clock::duration::max(), most = Clock::duration::min();
        void add(Clock::duration value) {
            if (value < least) least = value;
            if (value > most) most = value;
        }
        bool empty() const { return most < least; }
    };

    unsigned long frames_ = 0, late_ = 0;
    Clock::time_point first_break_{}, last_break_{};
    Spread periods_, breaks_, marks_;
};

}  // namespace ftd2xx_linux
