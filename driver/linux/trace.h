// The library's account of what it decided, for a user who wants to know why: with
// DMXTEST_LINUX_TRACE=1 in the environment, one line per decision on standard error, each beginning
// "libftd2xx: "; without it, nothing at all. The tool's own output never changes with it.
#pragma once

#include <string>

namespace ftd2xx_linux::trace {

bool on();

// Writes the line when the trace is on, made printable (a device's strings are in it), in one write.
void note(const std::string &text);

// Writes the line as the trace would, with the trace on or off: for the one hint that the trace
// has more to say where the tool would say only "No devices!".
void hint(const std::string &text);

}  // namespace ftd2xx_linux::trace
