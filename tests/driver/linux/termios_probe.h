// What a tty's settings are, read with the kernel's termios2 beside the library, not through it.
// (The kernel's <asm/termbits.h> and glibc's <termios.h> cannot meet in one file.)
#pragma once

#include <cstdint>

struct TtyView {
    std::uint32_t output_rate = 0;
    std::uint32_t input_rate = 0;
    bool exact_rate = false;  // BOTHER
    int data_bits = 0;
    bool parity = false, odd = false, mark_space = false, two_stop_bits = false;
    bool rts_cts = false, local = false, receiver = false, hang_up_on_close = false;
    bool output_processing = false, canonical = false, echo = false, signals = false, extended = false;
    bool cr_to_nl = false, nl_to_cr = false, ignore_cr = false, strip = false, mark_errors = false;
    bool break_interrupts = false, parity_check = false, xon_xoff_output = false, xon_xoff_input = false;
    std::uint8_t min = 0, time = 0, start = 0, stop = 0;
};

bool view_tty(int fd, TtyView &view);

// A mode a test puts a tty in from outside the library, as another program might leave it.
struct PresetMode {
    std::uint32_t rate = 38400;
    int data_bits = 8;
    bool parity = false, odd = false, mark_space = false, two_stop_bits = false, rts_cts = false;
    bool parity_check = false, xon_xoff_output = false, xon_xoff_input = false, hang_up_on_close = true;
    std::uint8_t start = 0x11, stop = 0x13;
};

bool set_tty(int fd, const PresetMode &mode);
