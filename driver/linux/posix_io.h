// How the library calls the system: a call that a signal interrupts is made again, a descriptor
// has one owner who closes it once, a file that anyone may have written is read without waiting
// and up to a limit, and a failure carries its errno and the words for it together, from where it
// happened to the operation that reports it, so that no call in between can change one of them.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

namespace ftd2xx_linux {

// Makes the call again while it fails with EINTR (returns -1 with errno EINTR).
template <typename Call>
auto retrying(Call call) {
    decltype(call()) result;
    do result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// Sleeps until the moment has come, however many signals come first; never spins. The steady
// clock is CLOCK_MONOTONIC.
inline void sleep_until(std::chrono::steady_clock::time_point moment) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
    const timespec deadline{static_cast<time_t>(since_epoch / 1'000'000'000),
                            static_cast<long>(since_epoch % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    ~Descriptor();

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct Failure {
    int error = 0;  // the errno of the call that failed; 0 where the library itself refused
    std::string reason;

    // The same failure, its reason said within more words.
    Failure within(const std::string &before, const std::string &after = "") const {
        return {error, before + reason + after};
    }
};

// The failure of the system call just made: its errno, and its words after `what`.
Failure system_failure(const std::string &what = "");

// A refusal of the library's own, where no system call failed.
Failure refusal(std::string reason);

struct Done {};
inline constexpr Done done{};

// A value, or the failure that left none.
template <typename Value = Done>
class [[nodiscard]] Result {
public:
    Result(Value value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return value_.has_value(); }
    Value &operator*() { return *value_; }
    Value *operator->() { return &*value_; }
    Value value_or(Value other) && { return value_ ? std::move(*value_) : std::move(other); }
    const Failure &failure() const { return failure_; }

private:
    std::optional<Value> value_;
    Failure failure_;
};

// A regular file's first bytes, up to the limit, and which file it is.
struct FileBytes {
    std::string bytes;
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens the file without blocking (the open of a FIFO would wait for a writer), read-only and
// close-on-exec, with `flags` besides, and reads it to its end or the limit. Anything but a
// regular file is refused: "not a regular file".
Result<FileBytes> read_regular_file(const std::string &path, std::size_t limit, int flags);

}  // namespace ftd2xx_linux
