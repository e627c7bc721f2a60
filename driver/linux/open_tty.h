// An open tty: sets its mode, times its breaks for DMX512 and bounds its waits (stalled_line.h).
#pragma once

#include "driver/linux/break_timing.h"
#include "driver/linux/line_settings.h"
#include "driver/linux/posix_io.h"
#include "driver/linux/run_figures.h"
#include "driver/linux/stalled_line.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ftd2xx_linux {

// Its write, break and close give up waiting on output that stands still (StalledLine), so that
// a stalled line cannot hang the tool.
class OpenTty {
public:
    // Takes over the descriptor. `tty` is the kernel's name of it, for the trace, and must outlive
    // the open tty. The close traces what it measured of the frames (RunFigures).
    OpenTty(int fd, const std::string &tty);
    ~OpenTty();
    OpenTty(const OpenTty &) = delete;
    OpenTty &operator=(const OpenTty &) = delete;

    int fd() const { return fd_.get(); }

    // Puts the tty's line in the mode (see tty::apply_mode).
    Result<> apply_mode(const TtyMode &mode);
    Result<> set_break();
    Result<> clear_break();
    Result<> write(const std::uint8_t *bytes, std::size_t size, std::size_t &accepted);

private:
    using Clock = std::chrono::steady_clock;

    bool known_byte_time();

    Descriptor fd_;
    const std::string &tty_;
    StalledLine stall_;
    BreakTiming timing_;
    std::optional<std::chrono::nanoseconds> byte_time_;  // of the line as the tty last took it; read once
    Clock::time_point break_set_{};
    bool in_break_ = false;
    Clock::time_point break_cleared_{};
    bool mark_pending_ = false;
    RunFigures figures_;  // traced at the close
};

}  // namespace ftd2xx_linux
