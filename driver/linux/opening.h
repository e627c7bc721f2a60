// Opens an interface the listing found, checking each step before the next: that no running
// program holds a UUCP lock on it (held_elsewhere.h); the open; that the node is the character
// device sysfs numbered, and a tty; that it is still the interface listed, since another chip can
// have taken its name and number; that no other program holds it; then it holds the tty alone.
// Each failure says why, in words a user can act on.
#pragma once

#include "driver/linux/enumeration.h"
#include "driver/linux/posix_io.h"

#include <string>

namespace ftd2xx_linux {

// Returns the tty's descriptor, read/write, non-blocking, close-on-exec, no controlling terminal,
// in exclusive mode and with an flock; or why it could not.
Result<Descriptor> open_listed(const ListedInterface &interface);

}  // namespace ftd2xx_linux
