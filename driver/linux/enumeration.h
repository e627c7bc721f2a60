// The interfaces: the tty devices that the kernel's FTDI serial driver (ftdi_sio) has bound, as
// sysfs shows them, in the order of their tty numbers (ttyUSB2 before ttyUSB10), or as
// DMXTEST_LINUX_INTERFACES picks them (selection.h).
#pragma once

#include "driver/linux/posix_io.h"
#include "driver/linux/usb_diagnosis.h"

#include <memory>
#include <string>
#include <vector>

namespace ftd2xx_linux {

// The kernel's FTDI serial driver, whose ttys are the interfaces.
constexpr const char *serial_driver = "ftdi_sio";

// What sysfs says of an interface. Its strings come from the USB device and are made printable
// (text.h): a device's strings are anyone's to choose.
struct ListedInterface {
    std::string tty;                   // the kernel's name, for example "ttyUSB0"
    std::string description;           // the USB product string, " A", " B", ... for a chip with several interfaces
    std::string serial;                // the USB serial number, as the chip gives it; empty when it has none
    std::string usb_port;              // the USB device's name in sysfs, its place on the bus: "1-1.2"
                                       // (these two as they are, to be matched; the trace shows them printable)
    std::string letter;                // "A", "B", ... for a chip with several interfaces; empty for one
    std::string usb_id;                // vendor:product, "0403:6001"
    std::string usb_interface_number;  // bInterfaceNumber, as sysfs writes it
    std::string node;                  // the device node under the /dev root
    bool numbered = false;             // sysfs gave the device number below
    unsigned major = 0;
    unsigned minor = 0;
};

// The count's listing is traced; a listing of its own for a query or an open is quiet.
enum class Listing { quiet, traced };

// What one walk of /sys/class/tty found.
struct Snapshot {
    bool readable = false;  // false when sysfs cannot be read at all, with the error
    int error = 0;
    std::vector<ListedInterface> interfaces;  // as reported: picked (selection.h) and in order
    std::size_t found_before_picking = 0;     // the interfaces found, before DMXTEST_LINUX_INTERFACES picks
    UsbSide usb;                              // the count's look at the USB side
};

// The count's walk, which the description queries and the open then read (as the vendor's list
// does): it traces each entry of the tty class, taken or skipped and why, each FTDI USB device
// without a tty and what holds it, and what it found.
std::shared_ptr<const Snapshot> take_snapshot();

// The last count's snapshot; without one under the current roots, a walk of its own, not kept.
std::shared_ptr<const Snapshot> listed_interfaces();

// After the open: whether the tty that has the interface's device number now
// (/sys/dev/char/MAJOR:MINOR) is still that tty, bound to ftdi_sio, with the same description.
// The failure says what differs.
Result<> still_listed(const ListedInterface &listed);

// "ttyUSB0, ttyUSB1", or "none", for the trace.
std::string tty_names(const std::vector<ListedInterface> &interfaces);

// The USB port and, for a chip with several interfaces, the interface's letter: "1-1.2", "1-3 B".
std::string usb_port_name_of(const ListedInterface &interface);

// The device number as sysfs writes it, "188:0".
std::string device_number_of(const ListedInterface &interface);

}  // namespace ftd2xx_linux
