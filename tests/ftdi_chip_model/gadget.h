// The chip on the guest's USB bus: a gadget made through configfs whose one function is
// FunctionFS, so that this program answers endpoint 0 and serves the bulk endpoints, and the
// host side (dummy_hcd) finds a device that the kernel's ftdi_sio binds to.
#pragma once

#include "tests/ftdi_chip_model/chip.h"

#include <string>

namespace ftdi_chip_model {

struct Endpoints {
    int control = -1, bulk_in = -1, bulk_out = -1;
};

// One chip of the machine: its serial number, and the USB device controller it is plugged into,
// the Nth by name (dummy_hcd's num=2 makes two), which also keeps its gadget and FunctionFS apart
// from another chip's.
struct Socket {
    std::string serial_number = "DMX00001";
    unsigned controller = 0;
};

// Makes the gadget with the chip's identity and mounts its FunctionFS; false with the reason.
bool make_gadget(const ChipType &type, const Socket &socket, Endpoints &endpoints, std::string &error);

// Binds the gadget to its USB device controller: the host sees the device arrive.
bool plug(const Socket &socket, std::string &error);

// Unbinds it: the host sees the device go away, as when its cable is pulled.
bool unplug(const Socket &socket);

}  // namespace ftdi_chip_model
