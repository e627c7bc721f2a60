// The console of a POSIX system: the controlling terminal, whatever standard input is.
#include "console/console.h"

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int not_yet_opened = -2;
int terminal = not_yet_opened;
pid_t own_group = 0;  // fixed once the program runs: only we could change it, and we do not
termios found_modes;
volatile std::sig_atomic_t modes_changed = 0;

constexpr int terminating_signals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

bool in_foreground() { return tcgetpgrp(terminal) == own_group; }

// Changing the modes from a background process group would stop us on SIGTTOU; blocked, it cannot.
bool set_modes(const termios &modes) {
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    bool done = tcsetattr(terminal, TCSANOW, &modes) == 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return done;
}

void put_back_found_modes() {
    if (modes_changed && in_foreground()) set_modes(found_modes);
    modes_changed = 0;
}

// The terminal goes back as it was, then the signal ends the process as its default would.
void on_terminating_signal(int signal_number) {
    put_back_found_modes();
    std::raise(signal_number);
}

void restore_modes_on_terminating_signals() {
    struct sigaction restore {};
    restore.sa_handler = on_terminating_signal;
    restore.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&restore.sa_mask);
    for (int signal_number : terminating_signals) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        // A signal the caller told us to ignore stays ignored.
        if (current.sa_handler == SIG_DFL) sigaction(signal_number, &restore, nullptr);
    }
}

// Non-canonical input without echo: a single key press is waiting input at once.
void switch_to_single_keys() {
    if (tcgetattr(terminal, &found_modes) != 0) return;
    termios single_keys = found_modes;
    single_keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    single_keys.c_cc[VMIN] = 1;
    single_keys.c_cc[VTIME] = 0;
    restore_modes_on_terminating_signals();
    modes_changed = 1;
    if (!set_modes(single_keys)) modes_changed = 0;
}

}  // namespace

bool standard_output_is_character_device() {
    struct stat output {};
    return fstat(STDOUT_FILENO, &output) == 0 && S_ISCHR(output.st_mode);
}

bool console_key_waiting() {
    if (terminal == not_yet_opened) {
        terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        own_group = getpgrp();
    }
    if (terminal < 0 || !in_foreground()) return false;
    if (!modes_changed) switch_to_single_keys();
    int waiting = 0;
    return ioctl(terminal, FIONREAD, &waiting) == 0 && waiting > 0;
}

void restore_console() { put_back_found_modes(); }
