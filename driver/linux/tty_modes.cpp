/*
 * Translates between the kernel's termios2 flags and TtyMode, without touching a tty itself.
 * mode_of reads settings into a mode; make_raw followed by set_mode builds settings from one. That
 * order matters, because set_mode only ORs flags in and relies on make_raw having cleared the old
 * ones. apply_mode in tty.cpp runs both, then passes what the tty reports back through mode_of to
 * compare.
 */
#include "driver/linux/tty_modes.h"

namespace ftd2xx_linux {
namespace {

tcflag_t size_flag(std::uint8_t data_bits) {
    switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    // Anything but 5, 6 or 7 becomes CS8, so a request for 9 would read back as 8.
    default: return CS8;
    }
}

std::uint8_t data_bits_of(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

tcflag_t parity_flags(Parity parity) {
    switch (parity) {
    case Parity::odd: return PARENB | PARODD;
    case Parity::even: return PARENB;
    // With CMSPAR the parity bit is constant, and PARODD picks its level: set for mark (1), clear
    // for space (0).
    case Parity::mark: return PARENB | CMSPAR | PARODD;
    case Parity::space: return PARENB | CMSPAR;
    default: return 0;
    }
}

Parity parity_of(tcflag_t cflag) {
    if (!(cflag & PARENB)) return Parity::none;
    // Tested before plain PARODD, since mark carries that flag too and would otherwise read as
    // odd.
    if (cflag & CMSPAR) return (cflag & PARODD) ? Parity::mark : Parity::space;
    return (cflag & PARODD) ? Parity::odd : Parity::even;
}

// The output rate: c_ospeed is kept up to date by the kernel for the Bnnn codes too.
std::uint32_t rate_of(const termios2 &settings) { return settings.c_ospeed; }

}  // namespace

TtyMode mode_of(const termios2 &settings) {
    TtyMode mode;
    mode.bit_rate = rate_of(settings);
    mode.data_bits = data_bits_of(settings.c_cflag);
    mode.parity = parity_of(settings.c_cflag);
    mode.two_stop_bits = settings.c_cflag & CSTOPB;
    mode.parity_check = settings.c_iflag & INPCK;
    mode.rts_cts_flow = settings.c_cflag & CRTSCTS;
    mode.xon_xoff_output = settings.c_iflag & IXON;
    mode.xon_xoff_input = settings.c_iflag & IXOFF;
    mode.xon_char = static_cast<char>(settings.c_cc[VSTART]);
    mode.xoff_char = static_cast<char>(settings.c_cc[VSTOP]);
    return mode;
}

void make_raw(termios2 &settings) {
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                               IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8 | INPCK);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL |
                                               ECHOPRT | ECHOKE | IEXTEN | EXTPROC);
    // The old rate code must go before set_mode ORs in BOTHER: in the generic numbering, a
    // leftover B9600 (015) with BOTHER (010000) gives 010015, which is B3000000.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL | CBAUD |
                                               (CBAUD << IBSHIFT));
    settings.c_cflag |= CREAD | CLOCAL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
}

void set_mode(termios2 &settings, const TtyMode &mode) {
    // BOTHER: the exact rate in c_ospeed; the input rate follows the output rate.
    settings.c_cflag |= BOTHER | size_flag(mode.data_bits) | parity_flags(mode.parity);
    if (mode.two_stop_bits) settings.c_cflag |= CSTOPB;
    if (mode.rts_cts_flow) settings.c_cflag |= CRTSCTS;
    if (mode.parity_check) settings.c_iflag |= INPCK;
    if (mode.xon_xoff_output) settings.c_iflag |= IXON;
    if (mode.xon_xoff_input) settings.c_iflag |= IXOFF;
    settings.c_ospeed = mode.bit_rate;
    settings.c_ispeed = mode.bit_rate;
    // Stored even with XON/XOFF off, so mode_of reads back the characters given.
    settings.c_cc[VSTART] = static_cast<cc_t>(mode.xon_char);
    settings.c_cc[VSTOP] = static_cast<cc_t>(mode.xoff_char);
}

}  // namespace ftd2xx_linux
