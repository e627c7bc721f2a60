#include "driver/linux/trace.h"

#include "driver/common/text.h"
#include "driver/linux/posix_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ftd2xx_linux::trace {

using ftd2xx_common::printable;

// Read at each use, as the rest of the environment: a program may set it after loading the library.
bool on() {
    const char *setting = std::getenv("DMXTEST_LINUX_TRACE");
    return setting && std::strcmp(setting, "1") == 0;
}

void hint(const std::string &text) {
    const int saved = errno;  // a trace never changes what a caller goes on to report
    const std::string whole = "libftd2xx: " + printable(text) + "\n";
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t wrote = retrying([&] { return write(STDERR_FILENO, whole.data() + done, whole.size() - done); });
        if (wrote <= 0) break;  // standard error is gone: the trace is lost, the run is not
        done += static_cast<std::size_t>(wrote);
    }
    errno = saved;
}

void note(const std::string &text) {
    if (on()) hint(text);
}

}  // namespace ftd2xx_linux::trace
