// When the library's break calls and writes reached the kernel, seen from inside the calls: the
// test binary is linked with ioctl and write wrapped. A clock read around the library's calls
// cannot bound a break from below, since the caller may be preempted between the library's own
// reading and its own. The same wrappers make calls fail that a pseudo-terminal would not, and
// give it an output queue that stands still, which a pseudo-terminal never reports, and give a
// closed descriptor's number to another file at once.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct TtyCallTimes {
    using Moment = std::chrono::steady_clock::time_point;
    std::optional<Moment> break_on_returned, break_off_entered, break_off_returned, write_entered;
    unsigned break_ons = 0;
    unsigned queue_looks = 0;  // TIOCOUTQ
};

// Forgets the calls seen so far. Between two of these a test makes one break and one write.
void forget_tty_calls();
// The calls since then; each moment is that of the first call of its kind.
TtyCallTimes tty_call_times();

// The next ioctls of that request, and the next writes, fail without reaching the kernel, each with
// the next errno given; a 0 makes a write take nothing and return 0. A call replaces what is left.
void fail_next_ioctls(unsigned long request, std::deque<int> errors);
void fail_next_writes(std::deque<int> errors);

// From now on the tty reports output queued (TIOCOUTQ) as each step gives it, the bytes it holds
// until the step's end, counted from this call; then none. `discardable`: a discard of the output
// (TCFLSH) empties it until the next write, which stands as still, as on a tty that can discard;
// otherwise, like the kernel's USB serial drivers, it stays.
struct QueueStep {
    std::chrono::milliseconds until;
    int bytes;
};
void hold_output_queue(std::vector<QueueStep> steps, bool discardable);

// The next break-ons (TIOCSBRK) each sleep the next time given before they reach the kernel, as
// the kernel's break-on waits for its drain; a call replaces what is left.
void delay_next_break_ons(std::deque<std::chrono::microseconds> delays);

// The next write to the tty sleeps this long before it reaches the kernel: a write whose process
// was stopped (Ctrl+Z) for that long and then continued.
void pause_in_next_write(std::chrono::milliseconds pause);

// From now on the tty says its transmitter holds bytes (TIOCSERGETLSR without TIOCSER_TEMT), as a
// chip whose line stands still does; a pseudo-terminal has no transmitter to say so.
void hold_transmitter(bool busy);

// The next close of a descriptor of the tty at `node` is followed at once, in the same thread, by
// an open of the node, which takes the number just freed: a number another thread reuses for the
// same tty. The descriptor it opened; -1 until then.
void reopen_at_close(const std::string &node);
int reopened_at_close();

// The next close of a descriptor of the tty at `node` waits this long before it reaches the kernel,
// as the kernel's close of a tty whose output cannot leave waits.
void delay_close(const std::string &node, std::chrono::milliseconds delay);
