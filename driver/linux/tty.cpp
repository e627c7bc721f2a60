#include "driver/linux/tty.h"

#include "driver/common/standard_error.h"
#include "driver/linux/tty_modes.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>

namespace ftd2xx_linux::tty {
namespace {

template <typename Argument>
Result<> control(int fd, unsigned long request, Argument argument) {
    if (retrying([&] { return ioctl(fd, request, argument); }) == 0) return done;
    return system_failure();
}

Result<> get(int fd, termios2 &settings) { return control(fd, TCGETS2, &settings); }

Result<> put(int fd, const termios2 &settings) { return control(fd, TCSETS2, const_cast<termios2 *>(&settings)); }

// Opening a tty raises DTR and RTS, and with HUPCL the last close drops both again. That would
// undo what the tool does last: it sets RTS just before it closes. So HUPCL is off from the moment
// the line is set up (make_raw), and is turned off at the close if it is still on: the lines stay
// as the tool left them, at the close and when the process ends without closing.
void line_stays_at_close(int fd) {
    termios2 settings{};
    if (!get(fd, settings) || !(settings.c_cflag & HUPCL)) return;
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    (void)put(fd, settings);
}

}  // namespace

Result<Descriptor> open_node(const std::string &node) {
    const int fd = ftd2xx_common::above_standard_descriptors(
        retrying([&] { return open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }));
    if (fd < 0) return system_failure();
    return Descriptor(fd);
}

Result<> is_tty(int fd) {
    termios2 settings{};
    return get(fd, settings);
}

bool in_exclusive_mode(int fd) {
    int exclusive = 0;
    return control(fd, TIOCGEXCL, &exclusive) && exclusive;
}

Result<> take_exclusive(int fd) { return control(fd, TIOCEXCL, 0L); }

void prepare_close(int fd) {
    line_stays_at_close(fd);
    (void)control(fd, TIOCNXCL, 0L);
}

Result<TtyMode> read_mode(int fd) {
    termios2 settings{};
    if (Result<> got = get(fd, settings); !got) return got.failure();
    return mode_of(settings);
}

Result<> apply_mode(int fd, const TtyMode &mode) {
    termios2 found{};
    if (Result<> got = get(fd, found); !got) return got;
    termios2 wanted = found;
    make_raw(wanted);
    set_mode(wanted, mode);
    termios2 made{};
    Result<> applied = put(fd, wanted);
    if (applied) applied = get(fd, made);
    if (applied && mode_taken(mode, mode_of(made))) return done;
    (void)put(fd, found);
    return applied ? refusal("the tty did not take the settings asked for") : applied;
}

Result<> set_modem_line(int fd, ModemLine line, bool raised) {
    int bits = line == ModemLine::rts ? TIOCM_RTS : TIOCM_DTR;
    return control(fd, raised ? TIOCMBIS : TIOCMBIC, &bits);
}

Result<> set_break(int fd, bool on) { return control(fd, on ? TIOCSBRK : TIOCCBRK, 0L); }

Result<> discard(int fd, bool queued_output, bool received_input) {
    if (!queued_output && !received_input) return done;
    long which = queued_output && received_input ? TCIOFLUSH : queued_output ? TCOFLUSH : TCIFLUSH;
    return control(fd, TCFLSH, which);
}

std::optional<std::size_t> output_queued(int fd) {
    int queued = 0;
    if (!control(fd, TIOCOUTQ, &queued) || queued < 0) return std::nullopt;
    return static_cast<std::size_t>(queued);
}

std::optional<bool> transmitter_empty(int fd) {
    unsigned int status = 0;
    if (!control(fd, TIOCSERGETLSR, &status)) return std::nullopt;
    return (status & TIOCSER_TEMT) != 0;
}

std::string why_output_stands(int fd) {
    termios2 settings{};
    int lines = 0;
    if (get(fd, settings) && (settings.c_cflag & CRTSCTS) && control(fd, TIOCMGET, &lines) && !(lines & TIOCM_CTS))
        return "CTS flow control is on and CTS is not asserted";
    return "the tty does not say why";
}

}  // namespace ftd2xx_linux::tty
