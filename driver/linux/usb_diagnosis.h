// The USB side: FTDI chips without a tty, what holds them instead, and the hint that says so.
// A chip (vendor 0403) with a USB interface that has no tty of ftdi_sio is held instead by no
// driver, another driver, or a program through usbfs (the holders of its usbfs node). Only sysfs
// and /proc are read; nothing is written and no USB request is made.
#pragma once

#include <set>
#include <string>

namespace ftd2xx_linux {

struct Listing;

// What the count query saw of the USB side.
struct UsbSide {
    bool bus = false;           // sysfs lists a USB device: a bus's root hub at least
    unsigned ftdi_devices = 0;  // FTDI USB devices (vendor 0403)
    unsigned without_tty = 0;   // of those, the ones with a USB interface that has no tty of ftdi_sio
};

// Traces one line for each FTDI USB device without a tty, when the trace is on. The USB
// interfaces with a tty are given by their real paths in sysfs.
UsbSide trace_usb_side(const std::set<std::string> &usb_interfaces_with_tty);

// The count query found no interface: one line on standard error, with the trace on or off, says
// what the USB side shows and what to check, since the tool would say only "No devices!".
void hint_at_no_interface(const Listing &listing);

}  // namespace ftd2xx_linux
