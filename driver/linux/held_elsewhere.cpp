#include "driver/linux/held_elsewhere.h"

#include "driver/linux/roots.h"
#include "driver/linux/trace.h"
#include "driver/linux/tty.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace ftd2xx_linux {
namespace {

struct Lock {
    std::string path;
    long process = 0;
};

// Longer than any lock a program writes; what is past it is not a lock.
constexpr std::size_t lock_size_limit = 64;

// The lock's bytes, when it is a regular file. The lock folders are writable by everyone: a link
// there is not followed, and a FIFO or device in its place is not waited on.
std::optional<FileBytes> read_lock(const std::string &path) {
    Result<FileBytes> lock = read_regular_file(path, lock_size_limit + 1, O_NOFOLLOW);
    if (lock) return std::move(*lock);
    const int error = lock.failure().error;
    if (error != ENOENT && error != ENOTDIR)
        trace::note("ignored the lock file " + path + ": " + lock.failure().reason);
    return std::nullopt;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The process id of a lock as text: blanks, the digits, then the end or a blank, after which some
// programs write their name and user on the line ("      1234 minicom root"). Nothing when the
// text is not of that form.
std::optional<unsigned long long> text_process(std::string_view text) {
    const char *start = text.data(), *stop = text.data() + text.size();
    while (start < stop && is_blank(*start)) ++start;
    unsigned long long process = 0;
    const auto [end, error] = std::from_chars(start, stop, process);
    if (error != std::errc() || end - start > 10 || (end != stop && !is_blank(*end))) return std::nullopt;
    return process;
}

// No kernel gives a process an id past 2^22 (PID_MAX_LIMIT).
constexpr std::int32_t highest_process = 1 << 22;

// A lock of exactly 4 bytes is the binary form, the bytes of an int, when they are a process id
// as an int; else text. Bytes that are digits or blanks are no sign of text there: the binary
// 12849 is "12\0\0". Text of 4 bytes ("1234", "123\n") is past any process id as an int.
std::optional<long> binary_process(std::string_view bytes) {
    std::int32_t binary = 0;
    if (bytes.size() != sizeof binary) return std::nullopt;
    std::memcpy(&binary, bytes.data(), sizeof binary);
    if (binary <= 0 || binary > highest_process) return std::nullopt;
    return binary;
}

// The process id a lock names, in the binary form or as text, which ends at its first NUL or
// newline (some programs write "%10d\n\0", or their name after the id on the line).
std::optional<long> process_named(std::string_view bytes) {
    if (const auto binary = binary_process(bytes)) return binary;
    const auto process = text_process(bytes.substr(0, bytes.find_first_of(std::string_view("\0\n", 2))));
    if (!process || *process == 0 || *process > INT_MAX) return std::nullopt;
    return static_cast<long>(*process);
}

// A process that exists, ours to signal or not.
bool running(long process) { return kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM; }

// The first lock, in the folders of the roots, that a running process holds on the device node of
// that name ("ttyUSB0"); nothing when there is none. Locks that do not count are traced.
std::optional<Lock> live_lock(const std::string &node_name) {
    std::vector<std::pair<dev_t, ino_t>> read_before;  // /var/lock is often a link to /run/lock: one file, read once
    for (const std::string &folder : roots().locks) {
        const std::string path = folder + "/LCK.." + node_name;
        auto lock = read_lock(path);
        if (!lock) continue;
        const std::pair<dev_t, ino_t> file{lock->device, lock->inode};
        if (std::find(read_before.begin(), read_before.end(), file) != read_before.end()) continue;
        read_before.push_back(file);
        auto process = process_named(lock->bytes);
        if (!process) {
            trace::note("ignored the lock file " + path + ": it names no process");
            continue;
        }
        if (running(*process)) return Lock{path, *process};
        trace::note("ignored the lock file " + path + ": process " + std::to_string(*process) +
                    " named in it is not running (a stale lock)");
    }
    return std::nullopt;
}

}  // namespace

Result<> no_live_lock(const std::string &node) {
    auto lock = live_lock(node.substr(node.find_last_of('/') + 1));
    if (!lock) return done;
    return refusal("held by another program: the lock file " + lock->path + " names process " +
                   std::to_string(lock->process) + ", which is running");
}

std::string held_at_open() {
    return "held by another program: it has put the tty in exclusive mode (TIOCEXCL), so that only root can open it too";
}

Result<> lock_out_others(int fd) {
    if (tty::in_exclusive_mode(fd))
        return refusal("held by another program: it has put the tty in exclusive mode (TIOCEXCL)");
    if (retrying([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) return done;
    if (errno == EWOULDBLOCK) return Failure{errno, "held by another program: it holds an flock on the tty"};
    return system_failure("cannot take an flock on the tty: ");
}

Result<> hold_alone(int fd) {
    Result<> taken = tty::take_exclusive(fd);
    if (!taken) return taken.failure().within("cannot hold the tty alone: ");
    return taken;
}

}  // namespace ftd2xx_linux
