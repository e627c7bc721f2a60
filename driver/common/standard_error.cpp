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

#include "driver/common/sigpipe_held.h"

#include <fcntl.h>
#include <unistd.h>

namespace ftd2xx_common {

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
