// The tty that the kernel's serial driver gives an interface, through its own calls: termios2,
// the tty ioctls and nothing else. Every call is retried when a signal interrupts it.
#pragma once

#include "driver/linux/line_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ftd2xx_linux::tty {

// Opens the node read/write, with no controlling terminal and close-on-exec, and holds it alone:
// it fails when the node is not the character device sysfs numbered (when it did), is not a tty,
// or is held by another program (an flock, or the tty's exclusive mode). Returns -1 on failure.
int open_exclusive(const std::string &node, bool numbered, unsigned major, unsigned minor);

// Gives the tty up, leaving its modem lines as they are (see line_stays_at_close).
void close_exclusive(int fd);

bool read_mode(int fd, LineMode &mode);

// Puts the line in raw mode and in the mode given, and reads it back: false when the tty did not
// take it (mode_taken), in which case the settings found are put back.
bool apply_mode(int fd, const LineMode &mode);

enum class ModemLine { rts, dtr };
bool set_modem_line(int fd, ModemLine line, bool raised);

// Break on waits in the kernel until everything written before has left the chip.
bool set_break(int fd, bool on);

bool discard(int fd, bool queued_output, bool received_input);

// Writes every byte, going on after a partial write or an interrupted call; accepted says how many
// the tty took, also when it fails part way.
bool write_all(int fd, const std::uint8_t *bytes, std::size_t size, std::size_t &accepted);

}  // namespace ftd2xx_linux::tty
