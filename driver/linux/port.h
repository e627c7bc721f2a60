// An open interface, and the DMX512 timing of its breaks.
#pragma once

#include "driver/linux/break_timing.h"
#include "driver/linux/line_settings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ftd2xx_linux {

// DMX512-A: a transmitter holds the break at least 92 µs and the mark after it at least 12 µs.
constexpr std::chrono::microseconds break_minimum{92};
constexpr std::chrono::microseconds mark_after_break_minimum{12};

class Port {
public:
    explicit Port(int fd);
    ~Port();
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    int fd() const { return fd_; }

    // Puts the tty's line in the mode (see tty::apply_mode).
    bool apply_mode(const LineMode &mode);
    bool set_break();
    bool clear_break();
    bool write(const std::uint8_t *bytes, std::size_t size, std::size_t &accepted);

private:
    using Clock = std::chrono::steady_clock;

    bool known_byte_time();

    int fd_;
    BreakTiming timing_;
    std::optional<std::chrono::nanoseconds> byte_time_;  // of the line as the tty last took it; read once
    Clock::time_point break_set_{};
    bool in_break_ = false;
    Clock::time_point break_cleared_{};
    bool mark_pending_ = false;
};

}  // namespace ftd2xx_linux
