/*
 * Carries out the descriptor ownership, failure building and bounded file reading that the rest of
 * the library relies on.
 */
#include "driver/linux/posix_io.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ftd2xx_linux {

// given_up takes the old descriptor and closes it at the end of the block. Without the self-check,
// a self-move would close the very descriptor it keeps.
Descriptor &Descriptor::operator=(Descriptor &&other) noexcept {
    if (this != &other) {
        Descriptor given_up(fd_);
        fd_ = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) close(fd_);
}

Failure system_failure(const std::string &what) {
    // Saved first, since building the string may change errno.
    const int error = errno;
    return {error, what + std::strerror(error)};
}

Failure refusal(std::string reason) { return {0, std::move(reason)}; }

Result<FileBytes> read_regular_file(const std::string &path, std::size_t limit, int flags) {
    const Descriptor file(retrying([&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags); }));
    if (file.get() < 0) return system_failure();
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return refusal("not a regular file");
    FileBytes read_in{std::string(limit, '\0'), status.st_dev, status.st_ino};
    std::size_t length = 0;
    // A read may return less than asked, so it goes on until the end or the limit; a longer file
    // is cut there without a failure.
    while (length < limit) {
        const ssize_t got = retrying([&] { return read(file.get(), read_in.bytes.data() + length, limit - length); });
        if (got < 0) return system_failure();
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    read_in.bytes.resize(length);
    return read_in;
}

}  // namespace ftd2xx_linux
