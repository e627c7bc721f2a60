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

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace ftd2xx_common {
namespace {

// The SIGPIPE of a write on a broken pipe goes to the thread that wrote: with it blocked in this
// thread, the write fails with EPIPE instead, and the signal it left pending is taken back, so
// that it is neither delivered later nor taken for one the caller's own writes raised.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        pending_before_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SigpipeHeld(const SigpipeHeld &) = delete;
    SigpipeHeld &operator=(const SigpipeHeld &) = delete;

    void take_back_ours() {
        if (pending_before_) return;
        const timespec now{};
        while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t pipe_, before_;
    bool pending_before_ = false;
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
