// Which of the interfaces found the library reports: all, in tty order; or, with
// DMXTEST_LINUX_INTERFACES set to a comma-separated list of tty names (ttyUSB1), USB serial
// numbers (A5XK3RJT) and USB ports as sysfs names them (1-1.2, or 1-1.2 B for one interface of a
// chip of several), those it names, in its order, so that the first of them is device 0; a comma
// or backslash in an entry is written after a backslash. Set but naming none found, it reports
// none. Its entries are only compared, byte for byte, with what sysfs gave, never used as paths
// or shown unprintable.
#pragma once

#include "driver/linux/enumeration.h"

#include <vector>

namespace ftd2xx_linux {

// A traced listing traces the interfaces left out, the entries that name none, and what is reported.
std::vector<ListedInterface> select_interfaces(std::vector<ListedInterface> found, Tracing tracing);

}  // namespace ftd2xx_linux
