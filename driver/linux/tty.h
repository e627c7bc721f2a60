// The tty that the kernel's serial driver gives an interface, through its own calls: termios2,
// the tty ioctls and nothing else. Every call is retried when a signal interrupts it.
#pragma once

#include "driver/linux/line_settings.h"
#include "driver/linux/posix_io.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ftd2xx_linux::tty {

// Opens the node read/write, with no controlling terminal and close-on-exec, and without waiting
// for a carrier. It stays non-blocking: a write waits for room itself, for a bounded time
// (StalledLine::write).
Result<Descriptor> open_node(const std::string &node);

Result<> is_tty(int fd);

// Whether the tty is in exclusive mode (TIOCEXCL); false too where it does not say.
bool in_exclusive_mode(int fd);

// Puts the tty in exclusive mode, so that no other program but root's can open it.
Result<> take_exclusive(int fd);

// Gives the tty up before its close, leaving its modem lines as they are (see line_stays_at_close);
// the close itself is StalledLine's.
void prepare_close(int fd);

Result<TtyMode> read_mode(int fd);

// Puts the line in raw mode and in the mode given, and reads it back: "the tty did not take the
// settings asked for" when it did not (mode_taken), in which case the settings found are put back.
Result<> apply_mode(int fd, const TtyMode &mode);

enum class ModemLine { rts, dtr };
Result<> set_modem_line(int fd, ModemLine line, bool raised);

// Break on waits in the kernel until everything written before has left the chip, however long
// that takes.
Result<> set_break(int fd, bool on);

Result<> discard(int fd, bool queued_output, bool received_input);

// The bytes written that the tty still holds (TIOCOUTQ), and whether the chip's own transmitter
// is empty (TIOCSERGETLSR); nothing where the tty does not say.
std::optional<std::size_t> output_queued(int fd);
std::optional<bool> transmitter_empty(int fd);

// Why the output does not leave, as far as the tty shows it.
std::string why_output_stands(int fd);

}  // namespace ftd2xx_linux::tty
