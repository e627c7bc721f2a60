// The USB side: FTDI chips without a tty, what holds them instead, and the hint that says so.
// A chip (vendor 0403) with a USB interface that has no tty of ftdi_sio is held instead by no
// driver, another driver, or a program through usbfs (the holders of its usbfs node). Only sysfs
// and /proc are read; nothing is written and no USB request is made.
#pragma once

#include <set>
#include <string>

namespace ftd2xx_linux {

struct Snapshot;

// Traces one line for each such device, when the trace is on, and returns how many there are.
// The USB interfaces with a tty are given by their real paths in sysfs.
unsigned trace_ftdi_devices_without_tty(const std::set<std::string> &usb_interfaces_with_tty);

// An FTDI chip is on the bus but has no tty: without the trace, the user would learn nothing more.
void hint_at_devices_without_tty(const Snapshot &snapshot);

}  // namespace ftd2xx_linux
