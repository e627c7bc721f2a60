// Where the library finds the kernel's view of the interfaces, the sysfs tree, the folder of
// device nodes and /proc, and the folders where programs leave UUCP lock files for the ttys they hold.
// Production uses the real ones; the unit tests point them at trees of their own.
// Nothing else, no environment variable in particular, changes them.
#pragma once

#include <string>
#include <vector>

namespace ftd2xx_linux {

struct Roots {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
    std::vector<std::string> locks = {"/run/lock", "/var/lock"};
    std::string proc = "/proc";
};

const Roots &roots();

// For the unit tests, which link the library's objects directly.
void set_roots(Roots replacement);

// Changes with each set_roots, so that what was read under other roots is not taken for these.
unsigned long roots_generation();

}  // namespace ftd2xx_linux
