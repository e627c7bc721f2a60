#include "driver/linux/trace.h"

#include "driver/common/standard_error.h"
#include "driver/common/text.h"

#include <cstdlib>
#include <cstring>

namespace ftd2xx_linux::trace {

using ftd2xx_common::printable;

// Read at each use, as the rest of the environment: a program may set it after loading the library.
bool on() {
    const char *setting = std::getenv("DMXTEST_LINUX_TRACE");
    return setting && std::strcmp(setting, "1") == 0;
}

// A trace never changes what a caller goes on to report (errno is kept), and a broken standard
// error loses the trace, never the run.
void hint(const std::string &text) { ftd2xx_common::write_to_standard_error("libftd2xx: " + printable(text) + "\n"); }

void note(const std::string &text) {
    if (on()) hint(text);
}

}  // namespace ftd2xx_linux::trace
