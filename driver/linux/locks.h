// UUCP lock files: a program that holds a tty may say so with a file LCK..NAME (LCK..ttyUSB0) in a
// lock folder, holding its process id as text (the HDB form, "%10d\n", which some programs follow
// with their name and user on the line, and some with a NUL) or as the 4 bytes of an int (the older
// binary form). A lock counts while its process runs; a lock of a process that has ended is stale
// and counts for nothing. The library reads them and makes none.
#pragma once

#include <optional>
#include <string>

namespace ftd2xx_linux {

struct Lock {
    std::string path;
    long process = 0;
};

// The first lock, in the folders of the roots, that a running process holds on the device node of
// that name ("ttyUSB0"); nothing when there is none. Locks that do not count are traced.
std::optional<Lock> live_lock(const std::string &node_name);

}  // namespace ftd2xx_linux
