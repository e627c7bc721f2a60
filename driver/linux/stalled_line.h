// Bounds the waits on a line whose output stands still: a write, a break-on and a close never wait on it for ever.
#pragma once

#include "driver/linux/posix_io.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace ftd2xx_linux {

// How long the line's output may stand still before an operation stops waiting on it: long
// against the 23 ms of a frame on the line, short for a person who pressed a key to stop.
constexpr std::chrono::milliseconds stall_limit{1000};

// Says whether a close of the tty of that device number still goes on in the background in this
// process, after waiting up to stall_limit for it to end. The kernel holds the tty while that close
// waits on its output, so an open of it would wait with it, up to the tty's closing_wait.
bool closing_in_background(dev_t device);

// Keeps output that stands still (CTS flow control with CTS not asserted, a reader that stopped)
// from holding an operation much longer than stall_limit: a write gives up and says what it took;
// the break and the close discard what cannot leave, and where the tty cannot discard it, no break
// is asked for, writes take nothing until it has left, and the close goes on in the background.
class StalledLine {
public:
    // `fd` and `tty` (the kernel's name of it, for the trace) belong to the open tty, and outlive this.
    StalledLine(int fd, const std::string &tty) : fd_(fd), tty_(tty) {}

    // Whether a break may be asked for now: the output has left, or what stood still was discarded.
    bool clear_for_break();

    // Whether writes take nothing now: bytes queued behind output that cannot leave would follow it
    // with no break before them.
    bool holds_writes() const { return stalled_; }

    // Writes every byte; gives up once the tty has taken none for stall_limit, and says what it
    // took. `accepted` says how many.
    Result<> write(const std::uint8_t *bytes, std::size_t size, std::size_t &accepted);

    // Gives the tty up (tty::prepare_close) and closes it. The kernel's close waits until the
    // output has left, up to the tty's closing_wait (30 s by default, which only a privileged
    // process may change): with output that cannot leave, the close goes on in a thread of its
    // own, whose wait ends at the latest when the process does; this returns once that thread
    // has the close in hand, so the process's end never closes the tty itself.
    void close(Descriptor fd);

private:
    bool output_left();
    bool output_discarded(std::string &account);
    void trace_stall(const std::string &what) const;
    void tell_stall(const std::string &what);

    int fd_;
    const std::string &tty_;
    bool stalled_ = false;     // the output stood still and could not be discarded
    bool stall_told_ = false;  // the trace has said so since the output last left
};

}  // namespace ftd2xx_linux
