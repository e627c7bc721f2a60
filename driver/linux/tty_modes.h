// A tty's settings (the kernel's termios2) and the line mode they make, both ways. Only files that
// include no glibc <termios.h> can include this: it and <asm/termbits.h> cannot meet.
#pragma once

#include "driver/linux/line_settings.h"

#include <asm/termbits.h>

namespace ftd2xx_linux {

TtyMode mode_of(const termios2 &settings);

// Raw: no input or output processing, no echo, no signals from the line, reads byte by byte;
// CLOCAL, because DMX512 has no carrier; no HUPCL (see line_stays_at_close in tty.cpp). The
// format is left cleared.
void make_raw(termios2 &settings);

// Adds the mode to settings made raw: the exact bit rate through BOTHER, the input rate the same.
void set_mode(termios2 &settings, const TtyMode &mode);

}  // namespace ftd2xx_linux
