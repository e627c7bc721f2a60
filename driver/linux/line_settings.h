// The line settings record of the driver's operations (the Windows DCB layout) and the line modes a
// Linux tty can take, translated both ways. Pure functions: the tty itself is in tty.h.
#pragma once

#include "driver/ftd2xx.h"

#include <cstdint>

namespace ftd2xx_linux {

enum class Parity : std::uint8_t { none, odd, even, mark, space };

// A tty's mode: what its settings say about its line, in the terms both sides share.
struct TtyMode {
    std::uint32_t bit_rate = 9600;
    std::uint8_t data_bits = 8;
    Parity parity = Parity::none;
    bool two_stop_bits = false;
    bool parity_check = false;     // INPCK
    bool rts_cts_flow = false;     // CRTSCTS: output waits for CTS, the chip drives RTS for input
    bool xon_xoff_output = false;  // IXON
    bool xon_xoff_input = false;   // IXOFF
    char xon_char = 0x11;          // VSTART
    char xoff_char = 0x13;         // VSTOP

    bool operator==(const TtyMode &) const = default;
};

// A bit rate the hardware made counts as taken within this much of the one asked for; it is the
// tolerance of a DMX512 receiver.
constexpr unsigned rate_tolerance_percent = 2;

// The record for a line in this mode, with DCBlength 28.
FTDCB settings_record_from_mode(const TtyMode &mode);

// The mode a record asks for; false when it asks for something a tty cannot do.
bool mode_from_settings_record(const FTDCB &record, TtyMode &mode);

// Whether the tty took the mode asked for: the bit rate within the tolerance, the rest exactly.
bool mode_taken(const TtyMode &wanted, const TtyMode &got);

}  // namespace ftd2xx_linux
