#include "driver/linux/held_elsewhere.h"

#include "driver/linux/kernel_files.h"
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

// Where the text of a lock ends: programs write "%10d\n", "%10d\n\0" or "%d\r\n".
constexpr std::string_view text_ends("\0\r\n", 3);

// Whether the bytes are a number that a line end follows: text, whatever they make as an int.
bool is_text_line(std::string_view bytes) {
    const std::size_t end = bytes.find_first_of(text_ends);
    return end != std::string_view::npos && bytes[end] != '\0' && text_process(bytes.substr(0, end));
}

// A lock of exactly 4 bytes is the binary form, the bytes of an int, when they are a process id
// as an int and no line of text; else text. Digits or blanks are no sign of text there (the binary
// 12849 is "12\0\0"), but a line end after them is: "12\n\0" is the text 12, not the binary 668209.
// Text of 4 bytes without a line end ("1234") is past any process id as an int.
std::optional<long> binary_process(std::string_view bytes) {
    std::int32_t binary = 0;
    if (bytes.size() != sizeof binary || is_text_line(bytes)) return std::nullopt;
    std::memcpy(&binary, bytes.data(), sizeof binary);
    if (binary <= 0 || binary > highest_process) return std::nullopt;
    return binary;
}

// The process id a lock names, in the binary form or as text, which ends at its first NUL, CR or
// LF (some write their name after the id on the line).
std::optional<long> process_named(std::string_view bytes) {
    if (const auto binary = binary_process(bytes)) return binary;
    const auto process = text_process(bytes.substr(0, bytes.find_first_of(text_ends)));
    if (!process || *process == 0 || *process > INT_MAX) return std::nullopt;
    return static_cast<long>(*process);
}

// The fields of /proc/PID/stat after the command name, from the state on. The name is in
// parentheses and may hold blanks and parentheses itself, so it ends at the last ")".
std::vector<std::string_view> stat_fields(std::string_view stat) {
    std::vector<std::string_view> fields;
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string_view::npos) return fields;
    for (std::size_t at = name_end + 1; at < stat.size();) {
        const std::size_t start = stat.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        at = std::min(stat.find(' ', start), stat.size());
        fields.push_back(stat.substr(start, at - start));
    }
    return fields;
}

// A process that has ended and waits for its parent to reap it: a zombie (Z, or X as it is being
// reaped), which kill still finds but which holds nothing. A process whose first thread has ended
// shows Z too while its other threads run: it has more than one thread. A stat that cannot be read
// says nothing, and the process counts as running.
bool is_zombie(long process) {
    const std::optional<std::string> stat =
        kernel_files::read_text(roots().proc + "/" + std::to_string(process) + "/stat");
    if (!stat) return false;
    constexpr std::size_t state = 0, threads = 17;  // the fields (3) and (20) of proc(5)
    const std::vector<std::string_view> fields = stat_fields(*stat);
    if (fields.size() <= threads || (fields[state] != "Z" && fields[state] != "X")) return false;
    return fields[threads] == "1";
}

enum class Holder { running, zombie, gone };

// What the process a lock names is now: running (ours to signal or not), a zombie, or gone.
Holder holder_state(long process) {
    if (kill(static_cast<pid_t>(process), 0) != 0 && errno != EPERM) return Holder::gone;
    return is_zombie(process) ? Holder::zombie : Holder::running;
}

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
        const Holder holder = holder_state(*process);
        if (holder == Holder::running) return Lock{path, *process};
        trace::note("ignored the lock file " + path + ": process " + std::to_string(*process) + " named in it " +
                    (holder == Holder::zombie
                         ? "has ended: it is a zombie that its parent has not reaped (a stale lock)"
                         : "is not running (a stale lock)"));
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
