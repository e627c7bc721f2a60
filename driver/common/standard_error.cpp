#include "driver/common/standard_error.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>

#if defined(_WIN32)

namespace ftd2xx_common {

// No signal comes of a broken pipe here.
void write_to_standard_error(std::string_view line) {
    const int saved = errno;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    errno = saved;
}

}  // namespace ftd2xx_common

#else

#include <algorithm>
#include <charconv>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace ftd2xx_common {
namespace {

constexpr std::string_view thread_pending_field = "\nSigPnd:";

// Whether a SIGPIPE waits for this thread itself. The kernel keeps one pending for the thread and
// one for the whole process (as kill(2) sends it), and sigpending shows both as one; only /proc
// tells them apart. Unreadable, it is taken as the thread's, so that none of the caller's is taken.
bool pipe_signal_pending_for_this_thread() {
    const int fd = open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char status[4096];
    std::size_t size = 0;
    for (ssize_t got; size < sizeof status && (got = read(fd, status + size, sizeof status - size)) != 0;) {
        if (got > 0) size += static_cast<std::size_t>(got);
        if (got < 0 && errno != EINTR) break;
    }
    close(fd);
    const std::string_view text(status, size);
    const std::size_t field = text.find(thread_pending_field);
    if (field == std::string_view::npos) return true;
    std::string_view mask = text.substr(field + thread_pending_field.size());
    mask.remove_prefix(std::min(mask.find_first_not_of(" \t"), mask.size()));
    unsigned long long bits = 0;
    if (std::from_chars(mask.data(), mask.data() + mask.size(), bits, 16).ec != std::errc()) return true;
    return (bits >> (SIGPIPE - 1)) & 1;
}

// The SIGPIPE of a write on a broken pipe goes to the thread that wrote: with it blocked in this
// thread, the write fails with EPIPE instead, and the signal it left pending is taken back, so
// that it is neither delivered later nor taken for one the caller's own writes raised. When the
// thread already had one pending, the write's merges with it and there is none to take back; one
// pending for the process stays as it was beside it, and the write's own is the one taken.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        thread_had_one_ = sigismember(&pending, SIGPIPE) == 1 && pipe_signal_pending_for_this_thread();
    }
    ~SigpipeHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SigpipeHeld(const SigpipeHeld &) = delete;
    SigpipeHeld &operator=(const SigpipeHeld &) = delete;

    void take_back_ours() {
        if (thread_had_one_) return;
        const timespec now{};
        while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t pipe_, before_;
    bool thread_had_one_ = false;
};

}  // namespace

void write_to_standard_error(std::string_view line) {
    const int saved = errno;
    SigpipeHeld held;
    while (!line.empty()) {
        const ssize_t wrote = write(STDERR_FILENO, line.data(), line.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EPIPE) held.take_back_ours();
        if (wrote <= 0) break;  // standard error is gone: the line is lost, the run is not
        line.remove_prefix(static_cast<std::size_t>(wrote));
    }
    errno = saved;
}

int above_standard_descriptors(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

}  // namespace ftd2xx_common

#endif
