#include "driver/virtual/output_file.h"

#include "driver/common/standard_error.h"
#include "driver/common/text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#if !defined(_WIN32)
#include "driver/common/sigpipe_held.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace virtual_interface {
namespace {

#if defined(_WIN32)

// No signal cuts a write on Windows, and there are no FIFOs.
std::FILE *open_for_writing(const std::string &path, const char *mode) { return std::fopen(path.c_str(), mode); }

std::string why_not_opened(const std::string &, int error) { return std::strerror(error); }

#else

// A signal whose default ends the process cuts a write to a file short, between two pages, and
// ends the process before anything is written again: what a run ended by Ctrl+C keeps in a file
// would end inside a frame or an event. Held back over each write, a signal ends the run once
// the write is whole. But a reader that takes nothing (a FIFO nobody reads) would hold the
// signals back for ever: once it has taken nothing for this long, the write goes on with them
// let through.
constexpr std::chrono::milliseconds signals_held_at_most{250};
// A pipe gives its writer room only once its reader has taken a whole page: a reader that keeps
// reading, but slowly, takes longer than the bound over a page. So a wait on a FIFO looks this
// often whether its reader has taken anything.
constexpr int reader_looked_at_every_ms = 10;

class SignalsHeldBack {
public:
    SignalsHeldBack() {
        taken();
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeldBack() { let_through(); }
    SignalsHeldBack(const SignalsHeldBack &) = delete;
    SignalsHeldBack &operator=(const SignalsHeldBack &) = delete;

    void taken() { until_ = std::chrono::steady_clock::now() + signals_held_at_most; }

    // How long to wait for the reader, in milliseconds: up to the bound, then for as long as it takes.
    int wait() {
        if (!held_) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until_ - std::chrono::steady_clock::now());
        if (left.count() > 0) return static_cast<int>(left.count());
        let_through();
        return -1;
    }

private:
    void let_through() {
        if (std::exchange(held_, false)) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

    std::chrono::steady_clock::time_point until_;
    sigset_t before_;
    bool held_ = true;
};

int descriptor_of(void *cookie) { return static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)); }

bool is_fifo(const struct stat &file) { return S_ISFIFO(file.st_mode); }

// What a FIFO's reader has yet to take of it; -1 for another file.
int unread(int fd) {
    struct stat file {};
    int waiting = 0;
    if (fstat(fd, &file) != 0 || !is_fifo(file) || ioctl(fd, FIONREAD, &waiting) != 0) return -1;
    return waiting;
}

// Waits for room in the file, up to the hold's bound; on a FIFO, a reader that took part of a page
// took something.
void wait_for_room(int fd, SignalsHeldBack &held) {
    pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
    const int bound = held.wait();
    const int unread_before = unread(fd);
    if (bound < 0 || unread_before < 0) {
        poll(&ready, 1, bound);
        return;
    }
    if (poll(&ready, 1, std::min(bound, reader_looked_at_every_ms)) == 0 && unread(fd) < unread_before) held.taken();
}

// Every write stdio makes of the file; the descriptor does not block, so that the wait for a slow
// reader is ours to bound. A FIFO whose reader has gone fails the write with EPIPE, and the
// SIGPIPE it raised is taken back, so that the run goes on without the file.
ssize_t write_whole(void *cookie, const char *data, std::size_t size) {
    const int fd = descriptor_of(cookie);
    ftd2xx_common::SigpipeHeld reader_gone;  // over the whole write, also once the others are let through
    SignalsHeldBack held;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t wrote = ::write(fd, data + written, size - written);
        if (wrote > 0) {
            written += static_cast<std::size_t>(wrote);
            held.taken();
            continue;
        }
        if (wrote < 0 && errno == EPIPE) reader_gone.take_back_ours();
        if (wrote < 0 && errno != EAGAIN && errno != EINTR) break;
        wait_for_room(fd, held);
    }
    return static_cast<ssize_t>(written);  // short, errno set, when the write failed
}

int close_descriptor(void *cookie) { return ::close(descriptor_of(cookie)); }

// Opened without blocking: a FIFO that nobody reads fails at once instead of waiting for a reader
// before the run has begun, deaf to keys and signals.
std::FILE *open_for_writing(const std::string &path, const char *) {
    const int fd = ftd2xx_common::above_standard_descriptors(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    if (fd < 0) return nullptr;
    const cookie_io_functions_t io{.read = nullptr, .write = write_whole, .seek = nullptr, .close = close_descriptor};
    if (std::FILE *file = fopencookie(reinterpret_cast<void *>(static_cast<std::intptr_t>(fd)), "w", io)) return file;
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
}

// The system's words for a FIFO without a reader name a missing device.
std::string why_not_opened(const std::string &path, int error) {
    struct stat file {};
    if (error == ENXIO && stat(path.c_str(), &file) == 0 && is_fifo(file))
        return "No process has the FIFO open for reading";
    return std::strerror(error);
}

#endif

}  // namespace

OutputFile::OutputFile(const std::string &path, const char *what, const char *mode) : path_(path), what_(what) {
    if (path.empty()) return;
    file_ = open_for_writing(path, mode);
    if (!file_) report(why_not_opened(path, errno));
}

OutputFile::~OutputFile() { close(); }

void OutputFile::flush() {
    if (!file_ || (std::fflush(file_) == 0 && !std::ferror(file_))) return;
    const int error = errno;
    std::fclose(std::exchange(file_, nullptr));
    report(std::strerror(error));
}

void OutputFile::close() {
    flush();
    if (file_ && std::fclose(std::exchange(file_, nullptr)) != 0) report(std::strerror(errno));
}

// The path is the environment's, shown printable.
void OutputFile::report(const std::string &why) const {
    ftd2xx_common::write_to_standard_error(std::string("virtual interface: cannot write ") + what_ + " to " +
                                           ftd2xx_common::printable(path_) + ": " + why + "\n");
}

}  // namespace virtual_interface
