// What counts as held by another program, in the order the open asks: a UUCP lock, exclusive mode, an flock.
#pragma once

#include "driver/linux/posix_io.h"

#include <string>

namespace ftd2xx_linux {

// Refuses the node ("/dev/ttyUSB0") when a running process holds a UUCP lock on it, before the open
// would raise the modem lines of a tty another program is using. A program that holds a tty may say
// so with a file LCK..NAME (LCK..ttyUSB0) in a lock folder, holding its process id as text (the HDB
// form, "%10d\n", which some programs follow with their name and user on the line, and some with a
// NUL; a line that ends at a NUL, CR or LF) or as the 4 bytes of an int (the older binary form: a
// lock of exactly 4 bytes that, as an int, is a process id, and no number with a line end). A lock
// whose process has ended, reaped or a zombie, is stale: it counts for nothing and is traced. The
// library reads locks and makes none.
Result<> no_live_lock(const std::string &node);

// Says why the open itself was refused with EBUSY.
std::string held_at_open();

// Once open, refuses the tty when another program has put it in exclusive mode (TIOCEXCL) or holds
// an flock on it; otherwise takes an flock for this process. The failure says which, or what failed.
Result<> lock_out_others(int fd);

// Puts the tty in exclusive mode, so that no other program but root's can open it.
Result<> hold_alone(int fd);

}  // namespace ftd2xx_linux
