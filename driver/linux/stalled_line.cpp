#include "driver/linux/stalled_line.h"

#include "driver/linux/trace.h"
#include "driver/linux/tty.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ftd2xx_linux {
namespace {

using Clock = std::chrono::steady_clock;

// Finer than the kernel's own drain, which asks again a jiffy later.
constexpr std::chrono::milliseconds queue_look_interval{1};

std::string milliseconds(std::chrono::milliseconds time) { return std::to_string(time.count()) + " ms"; }

// 1 when the tty has room for more, 0 when it had none until the deadline, -1 on an error.
int room_by(int fd, Clock::time_point deadline) {
    return retrying([&] {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd writable{fd, POLLOUT, 0};
        return poll(&writable, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    });
}

// Writes every byte, going on after a partial write or an interrupted call, and gives up when the
// tty has taken none for `patience`; accepted says how many it took. A failure only on an error,
// also when it fails part way.
Result<> write_all(int fd, const std::uint8_t *bytes, std::size_t size, std::size_t &accepted,
                   std::chrono::milliseconds patience) {
    accepted = 0;
    auto last_taken = Clock::now();
    while (accepted < size) {
        const ssize_t wrote = retrying([&] { return ::write(fd, bytes + accepted, size - accepted); });
        if (wrote > 0) {
            accepted += static_cast<std::size_t>(wrote);
            last_taken = Clock::now();
            continue;
        }
        if (wrote == 0) return refusal("the tty took no more bytes");
        if (errno != EAGAIN) return system_failure();
        const int room = room_by(fd, last_taken + patience);
        if (room < 0) return system_failure();
        if (room == 0) return done;
    }
    return done;
}

// How long a close waits for its thread to have the descriptor out of the process's: the thread
// needs microseconds, and a number that another open has taken again looks the same, so the wait
// has a bound.
constexpr std::chrono::milliseconds handover_limit{100};

// What /proc says the process's descriptor `number` is, the path of its file; nothing when it names
// none. Read from /proc, so that it touches no descriptor the thread may be closing.
std::optional<std::string> named_by(int number) {
    const std::string link = "/proc/self/fd/" + std::to_string(number);
    char target[4096];
    const ssize_t size = readlink(link.c_str(), target, sizeof target);
    if (size < 0) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(size));
}

// The ttys, by device number, whose close goes on in a thread of this process. Never destroyed: a
// thread may end its close while the process's exit destroys what is static.
struct BackgroundCloses {
    std::mutex mutex;
    std::condition_variable ended;
    std::multiset<dev_t> devices;
};

BackgroundCloses &background_closes() {
    static BackgroundCloses &closes = *new BackgroundCloses;
    return closes;
}

// The kernel's last close of a tty waits on its output in the task that lets the file go. A
// thread's wait ends when the process does; but a file still open then is let go by the process's
// exit, whose wait nothing ends, for the tty's whole closing_wait. So `fd` is closed by a thread
// of its own, and this returns once that thread is about to close it and /proc no longer shows
// the number naming the tty, or after handover_limit.
void close_in_thread(Descriptor fd) {
    const int number = fd.get();
    const std::optional<std::string> tty = named_by(number);
    struct stat file {};
    const dev_t device = fstat(number, &file) == 0 ? file.st_rdev : 0;
    std::promise<void> closing;
    std::future<void> handed_over = closing.get_future();
    BackgroundCloses &closes = background_closes();
    try {
        std::lock_guard<std::mutex> listing(closes.mutex);
        std::thread([closed_there = std::move(fd), closing = std::move(closing), device, &closes]() mutable {
            closing.set_value();
            closed_there = Descriptor();  // the close, which waits on the output
            std::lock_guard<std::mutex> ending(closes.mutex);
            closes.devices.erase(closes.devices.find(device));
            closes.ended.notify_all();
        }).detach();
        closes.devices.insert(device);
    } catch (const std::system_error &) {
        return;  // no thread to be had: the close waited here
    }
    const auto deadline = Clock::now() + handover_limit;
    if (handed_over.wait_until(deadline) != std::future_status::ready) return;
    while (tty && named_by(number) == tty && Clock::now() < deadline) std::this_thread::sleep_for(queue_look_interval);
}

}  // namespace

bool closing_in_background(dev_t device) {
    BackgroundCloses &closes = background_closes();
    std::unique_lock<std::mutex> listed(closes.mutex);
    return !closes.ended.wait_for(listed, stall_limit, [&] { return closes.devices.count(device) == 0; });
}

// Waits while the tty's queue of output shrinks; false once it has not for stall_limit. A queue the
// tty does not report is taken as empty: the tty then waits on nothing.
bool StalledLine::output_left() {
    std::optional<std::size_t> queued = tty::output_queued(fd_);
    if (!queued || *queued == 0) return true;
    std::size_t least = *queued;
    auto moved = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(queue_look_interval);
        queued = tty::output_queued(fd_);
        if (!queued || *queued == 0) return true;
        if (*queued < least) {
            least = *queued;
            moved = Clock::now();
        } else if (Clock::now() - moved >= stall_limit) {
            return false;
        }
    }
}

// Output that stood still is discarded: nothing of it is cut, since none of it moves. False when
// some stays: the kernel's USB serial drivers cannot discard their queue, nor can any tty the
// bytes the chip holds. The account says which.
bool StalledLine::output_discarded(std::string &account) {
    const std::string stuck = std::to_string(tty::output_queued(fd_).value_or(0)) + " bytes";
    (void)tty::discard(fd_, true, false);
    const bool gone = tty::output_queued(fd_).value_or(0) == 0 && tty::transmitter_empty(fd_).value_or(true);
    account = gone ? "its " + stuck + " were discarded" : "the tty cannot discard its " + stuck;
    return gone;
}

void StalledLine::trace_stall(const std::string &what) const {
    trace::note(tty_ + ": the output has not moved for " + milliseconds(stall_limit) + " (" +
                tty::why_output_stands(fd_) + "); " + what);
}

// Told once, however many breaks find the output still standing, until it has moved again.
void StalledLine::tell_stall(const std::string &what) {
    if (!stall_told_) trace_stall(what);
    stall_told_ = true;
}

bool StalledLine::clear_for_break() {
    std::string account;
    const bool left = output_left();
    if (!left && !output_discarded(account)) {
        tell_stall(account + ": no break is asked for, and writes take nothing, until they have left");
        stalled_ = true;
        return false;
    }
    if (left)
        stall_told_ = false;
    else
        tell_stall(account);
    stalled_ = false;
    return true;
}

Result<> StalledLine::write(const std::uint8_t *bytes, std::size_t size, std::size_t &accepted) {
    Result<> written = write_all(fd_, bytes, size, accepted, stall_limit);
    if (written && accepted < size) {
        trace::note(tty_ + ": the tty took " + std::to_string(accepted) + " of " + std::to_string(size) +
                    " bytes of a write, then none for " + milliseconds(stall_limit) + " (" +
                    tty::why_output_stands(fd_) + ")");
    }
    return written;
}

void StalledLine::close(Descriptor fd) {
    std::string account;
    const bool stuck = !output_left() && !output_discarded(account);
    if (!account.empty()) trace_stall(account + (stuck ? "; the close goes on in the background" : ""));
    tty::prepare_close(fd.get());
    if (!stuck) return;  // the close, and with it the flock
    close_in_thread(std::move(fd));
}

}  // namespace ftd2xx_linux
