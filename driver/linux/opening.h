// The open of an interface the listing found, step by step, each with the check that it went right.
// The steps: no UUCP lock of a running program on it (held_elsewhere.h), the open, the node the
// character device sysfs numbered, a tty, still the interface listed once open (another chip could
// have taken its name and number since), no other program holding it, and then held alone. Each
// failure says why, in words a user can act on.
#pragma once

#include "driver/linux/enumeration.h"
#include "driver/linux/posix_io.h"

#include <string>

namespace ftd2xx_linux {

// The tty's descriptor, read/write, blocking, close-on-exec, no controlling terminal, in exclusive
// mode and with an flock; or why not.
Result<Descriptor> open_listed(const ListedInterface &interface);

}  // namespace ftd2xx_linux
