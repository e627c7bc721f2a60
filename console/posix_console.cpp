// The console of a POSIX system: the controlling terminal, whatever standard input is.
#include "console/console.h"
#include "console/terminal_keys.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int not_yet_opened = -2;
int terminal = not_yet_opened;
pid_t own_group = 0;  // fixed once the program runs: only we could change it, and we do not
bool modes_found = false;
termios found_modes;
volatile std::sig_atomic_t modes_changed = 0;
// Set when the process goes on after a stop: meanwhile the shell may have put its own modes back.
volatile std::sig_atomic_t continued = 0;
// Set in a live run: its end discards the keys it left unread.
volatile std::sig_atomic_t keys_taken = 0;

// How long the rest of an escape sequence may take to follow its start: a terminal sends a
// sequence at once, and a person's next key comes far later.
constexpr std::chrono::milliseconds sequence_wait(25);

// The signals whose default ends the process, but for those of a fault at an instruction (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS): after one the program's state cannot be trusted, the
// core should show the fault as it happened, and sanitizers and debuggers take them.
constexpr int terminating_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGABRT, SIGPIPE,   SIGALRM, SIGTERM,
    SIGUSR1,   SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

bool in_foreground() { return tcgetpgrp(terminal) == own_group; }

// A signal held back while the terminal is changed or read.
class Blocked {
public:
    explicit Blocked(int signal_number) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal_number);
        sigprocmask(SIG_BLOCK, &blocked, &before_);
    }
    ~Blocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    Blocked(const Blocked &) = delete;
    Blocked &operator=(const Blocked &) = delete;

private:
    sigset_t before_;
};

// Changing the modes from a background process group would stop us on SIGTTOU; blocked, it cannot.
bool set_modes(const termios &modes) {
    const Blocked ttou(SIGTTOU);
    return tcsetattr(terminal, TCSANOW, &modes) == 0;
}

void put_back_found_modes() {
    if (modes_changed && in_foreground()) set_modes(found_modes);
    modes_changed = 0;
}

// A live run's keys typed after the last it took are meant for it, not for the shell; the keys
// waiting while it runs in the background are the shell's.
void end_at_the_terminal() {
    if (keys_taken && in_foreground()) {
        const Blocked ttou(SIGTTOU);
        tcflush(terminal, TCIFLUSH);
    }
    put_back_found_modes();
}

void handle(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// The terminal goes back as it was, then the signal ends the process as its default would.
void on_terminating_signal(int signal_number) {
    end_at_the_terminal();
    std::raise(signal_number);
}

// Ctrl+Z: the shell gets its terminal back as it was, then the process stops as its default
// would; once continued, it is ready for the next stop.
void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    put_back_found_modes();
    std::raise(signal_number);
    handle(signal_number, on_stop_signal, SA_RESETHAND | SA_NODEFER | SA_RESTART);
    errno = saved_errno;
}

void on_continue(int) { continued = 1; }

bool is_default(int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

void restore_modes_on(int signal_number) {
    if (is_default(signal_number)) handle(signal_number, on_terminating_signal, SA_RESETHAND | SA_NODEFER);
}

// A signal the caller told us to ignore stays ignored. The real-time signals too end the process
// by default.
void restore_modes_on_signals() {
    for (int signal_number : terminating_signals) restore_modes_on(signal_number);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) restore_modes_on(signal_number);
#endif
    if (is_default(SIGTSTP)) handle(SIGTSTP, on_stop_signal, SA_RESETHAND | SA_NODEFER | SA_RESTART);
    if (is_default(SIGCONT)) handle(SIGCONT, on_continue, SA_RESTART);
}

// Non-canonical input without echo, so that a single key press is waiting input at once; with
// XON/XOFF output control off, so that Ctrl+S cannot freeze the output (and with it the run) and
// Ctrl+S and Ctrl+Q are keys like any other. The modes found at the first switch are the ones
// every way out puts back; after a stop the switch is made again from them.
void switch_to_single_keys() {
    continued = 0;
    if (!modes_found) {
        if (tcgetattr(terminal, &found_modes) != 0) return;
        modes_found = true;
        restore_modes_on_signals();
    }
    termios single_keys = found_modes;
    single_keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    single_keys.c_iflag &= static_cast<tcflag_t>(~IXON);
    single_keys.c_cc[VMIN] = 1;
    single_keys.c_cc[VTIME] = 0;
    modes_changed = 1;
    if (!set_modes(single_keys)) modes_changed = 0;
}

// Opens the terminal at the first call; true while the process runs in its foreground, with the
// terminal switched to single keys. In the background the keys are the shell's.
bool terminal_in_foreground() {
    if (terminal == not_yet_opened) {
        terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        own_group = getpgrp();
    }
    if (terminal < 0 || !in_foreground()) return false;
    if (!modes_changed || continued) switch_to_single_keys();
    return true;
}

// Whether bytes arrive at the terminal before the deadline.
bool bytes_arrive_by(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd terminal_input = {terminal, POLLIN, 0};
        const int ready = poll(&terminal_input, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

bool open_closed_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // A new descriptor is the lowest one free, this one: those below it are open by now.
        if (open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) != stream) return false;
    }
    return true;
}

void describe_last_failure(char *text, std::size_t size) { std::snprintf(text, size, "%s", std::strerror(errno)); }

bool standard_output_is_character_device() {
    struct stat output {};
    return fstat(STDOUT_FILENO, &output) == 0 && S_ISCHR(output.st_mode);
}

// A terminal takes UTF-8 itself: the bytes are the letters.
bool written_as_letters(std::string_view) { return false; }

bool console_key_waiting() {
    if (!terminal_in_foreground()) return false;
    int waiting = 0;
    return ioctl(terminal, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool console_takes_keys() {
    terminal_in_foreground();
    keys_taken = terminal >= 0;
    return keys_taken;
}

// Reads until nothing more is waiting, keeping back only the start of an escape sequence that
// bytes still to come may end. When the bytes end within one, its rest has a moment to follow;
// without it, what came is a key of its own, so that its rest is never read as other keys.
LiveKey console_take_key() {
    if (!terminal_in_foreground()) return LiveKey::none;
    // A stop and bg between the test above and a read would make it a read from the background,
    // which the terminal then refuses instead of stopping the process.
    const Blocked ttin(SIGTTIN);
    LiveKey first = LiveKey::none;
    char bytes[256];
    std::size_t kept = 0;
    std::chrono::steady_clock::time_point deadline{};
    for (;;) {
        const ssize_t read_now = read(terminal, bytes + kept, sizeof bytes - kept);
        if (read_now < 0 && errno == EINTR) continue;
        if (read_now > 0) {
            kept += static_cast<std::size_t>(read_now);
        } else if (kept == 0) {
            return first;
        } else {
            if (deadline == std::chrono::steady_clock::time_point{})
                deadline = std::chrono::steady_clock::now() + sequence_wait;
            if (read_now < 0 && errno == EAGAIN && bytes_arrive_by(deadline)) continue;
        }
        const std::string_view read_so_far(bytes, kept);
        TerminalKeys keys = terminal_keys(read_so_far, read_now > 0);
        // No terminal sends a sequence that fills the buffer: it ends there.
        if (keys.whole == 0 && kept == sizeof bytes) keys = terminal_keys(read_so_far, false);
        if (first == LiveKey::none) first = keys.first;
        std::memmove(bytes, bytes + keys.whole, kept - keys.whole);
        kept -= keys.whole;
        if (read_now <= 0) return first;
    }
}

void restore_console() { end_at_the_terminal(); }
