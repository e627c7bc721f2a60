// The interfaces: the tty devices that the kernel's FTDI serial driver (ftdi_sio) has bound, as
// sysfs shows them, in the order of their tty numbers (ttyUSB2 before ttyUSB10).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ftd2xx_linux {

// The longest description: it and its terminating NUL fill the tool's 64-byte buffer.
constexpr std::size_t description_limit = 63;

struct Interface {
    std::string tty;          // the kernel's name, for example "ttyUSB0"
    std::string description;  // the USB product string, " A", " B", ... for a chip with several interfaces
    std::string node;         // the device node under the /dev root
    bool numbered = false;    // sysfs gave the device number below
    unsigned major = 0;
    unsigned minor = 0;
};

// False when sysfs cannot be read at all; a machine without such an interface finds none and true.
bool enumerate_interfaces(std::vector<Interface> &found);

}  // namespace ftd2xx_linux
