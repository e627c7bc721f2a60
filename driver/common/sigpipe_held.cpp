#include "driver/common/sigpipe_held.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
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

}  // namespace

SigpipeHeld::SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    sigset_t pending;
    sigpending(&pending);
    thread_had_one_ = sigismember(&pending, SIGPIPE) == 1 && pipe_signal_pending_for_this_thread();
}

SigpipeHeld::~SigpipeHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void SigpipeHeld::take_back_ours() {
    if (thread_had_one_) return;
    const int error = errno;
    const timespec now{};
    while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
    }
    errno = error;
}

}  // namespace ftd2xx_common
