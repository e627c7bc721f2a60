/*
 * Reads and sets a tty's modes with the kernel's TCGETS2 and TCSETS2 ioctls. view_tty spreads the
 * flag words over a TtyView. set_tty starts from the present settings, changes those a PresetMode
 * covers and writes the whole record back, so the others keep their values. Both return false when
 * an ioctl fails.
 */
#include "tests/driver/linux/termios_probe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool view_tty(int fd, TtyView &view) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    view.output_rate = t.c_ospeed;
    view.input_rate = t.c_ispeed;
    view.exact_rate = (t.c_cflag & CBAUD) == BOTHER;
    switch (t.c_cflag & CSIZE) {
    case CS5: view.data_bits = 5; break;
    case CS6: view.data_bits = 6; break;
    case CS7: view.data_bits = 7; break;
    default: view.data_bits = 8; break;
    }
    view.parity = t.c_cflag & PARENB;
    view.odd = t.c_cflag & PARODD;
    // With parity on, CMSPAR fixes the parity bit: PARODD then means mark, its absence space.
    view.mark_space = t.c_cflag & CMSPAR;
    view.two_stop_bits = t.c_cflag & CSTOPB;
    view.rts_cts = t.c_cflag & CRTSCTS;
    view.local = t.c_cflag & CLOCAL;
    view.receiver = t.c_cflag & CREAD;
    view.hang_up_on_close = t.c_cflag & HUPCL;
    view.output_processing = t.c_oflag & OPOST;
    view.canonical = t.c_lflag & ICANON;
    view.echo = t.c_lflag & ECHO;
    view.signals = t.c_lflag & ISIG;
    view.extended = t.c_lflag & IEXTEN;
    view.cr_to_nl = t.c_iflag & ICRNL;
    view.nl_to_cr = t.c_iflag & INLCR;
    view.ignore_cr = t.c_iflag & IGNCR;
    view.strip = t.c_iflag & ISTRIP;
    view.mark_errors = t.c_iflag & PARMRK;
    view.break_interrupts = t.c_iflag & BRKINT;
    view.parity_check = t.c_iflag & INPCK;
    view.xon_xoff_output = t.c_iflag & IXON;
    view.xon_xoff_input = t.c_iflag & IXOFF;
    view.min = t.c_cc[VMIN];
    view.time = t.c_cc[VTIME];
    view.start = t.c_cc[VSTART];
    view.stop = t.c_cc[VSTOP];
    return true;
}

bool set_tty(int fd, const PresetMode &mode) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    // Fields must be emptied before they are set: CS7 or-ed over CS8 would still be CS8. CBAUD <<
    // IBSHIFT is the input rate's own field; at zero, input runs at the output rate.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB |
                                        CRTSCTS | HUPCL);
    t.c_cflag |= BOTHER;
    t.c_ospeed = t.c_ispeed = mode.rate;
    // A number other than 5, 6 or 7 gives 8 bits.
    t.c_cflag |= mode.data_bits == 5 ? CS5 : mode.data_bits == 6 ? CS6 : mode.data_bits == 7 ? CS7 : CS8;
    if (mode.parity) t.c_cflag |= PARENB;
    if (mode.odd) t.c_cflag |= PARODD;
    if (mode.mark_space) t.c_cflag |= CMSPAR;
    if (mode.two_stop_bits) t.c_cflag |= CSTOPB;
    if (mode.rts_cts) t.c_cflag |= CRTSCTS;
    if (mode.hang_up_on_close) t.c_cflag |= HUPCL;
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF);
    if (mode.parity_check) t.c_iflag |= INPCK;
    if (mode.xon_xoff_output) t.c_iflag |= IXON;
    if (mode.xon_xoff_input) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = mode.start;
    t.c_cc[VSTOP] = mode.stop;
    // TCSETS2 takes effect at once, without waiting for pending output or dropping unread input.
    return ioctl(fd, TCSETS2, &t) == 0;
}
