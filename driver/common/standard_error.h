// The driver libraries' own lines on standard error. Standard error may be a pipe whose reader has
// gone: the line is lost then, and the run is not, whatever the caller does with SIGPIPE.
#pragma once

#include <string_view>

namespace ftd2xx_common {

// Writes the whole line, keeping errno as it was; never raises SIGPIPE, never fails the caller.
void write_to_standard_error(std::string_view line);

}  // namespace ftd2xx_common
