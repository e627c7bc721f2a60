// The FTDI USB devices (vendor 0403) that have an interface without a tty of ftdi_sio, and what
// holds each such interface instead: no driver, another driver, or a program through usbfs. Only
// sysfs and /proc are read; nothing is written and no USB request is made.
#pragma once

#include <set>
#include <string>

namespace ftd2xx_linux {

// Traces one line for each such device, when the trace is on, and returns how many there are.
// The interfaces with a tty are given by their real paths in sysfs.
unsigned trace_ftdi_devices_without_tty(const std::set<std::string> &interfaces_with_tty);

}  // namespace ftd2xx_linux
