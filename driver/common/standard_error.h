// The driver libraries' own lines on standard error. Standard error may be a pipe whose reader has
// gone: the line is lost then, and the run is not, whatever the caller does with SIGPIPE.
#pragma once

#include <string_view>

namespace ftd2xx_common {

// Writes the whole line, keeping errno as it was; never raises SIGPIPE, never fails the caller.
void write_to_standard_error(std::string_view line);

#if !defined(_WIN32)
// A descriptor the library has just opened, moved above the standard ones when it came out as one
// of them (the caller had closed it): else the library's own lines on standard error, and what
// the caller writes to its standard output, would go into it, onto a DMX line or into a file. The
// descriptor returned is close-on-exec; -1, errno set and the one given closed, when none is free.
int above_standard_descriptors(int fd);
#endif

}  // namespace ftd2xx_common
