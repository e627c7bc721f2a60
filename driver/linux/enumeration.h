// Lists the interfaces: the ttys that the kernel's FTDI serial driver (ftdi_sio) has bound, as
// sysfs shows them, ordered by tty number (ttyUSB2 before ttyUSB10) or as DMXTEST_LINUX_INTERFACES
// picks them (selection.h).
#pragma once

#include "driver/linux/posix_io.h"
#include "driver/linux/usb_diagnosis.h"

#include <memory>
#include <string>
#include <vector>

namespace ftd2xx_linux {

// The kernel's driver whose ttys are the interfaces.
constexpr const char *serial_driver = "ftdi_sio";

// What sysfs says of an interface. Its strings come from the USB device, which anyone can program,
// so they are made printable (text.h).
struct ListedInterface {
    std::string tty;                   // the kernel's name, for example "ttyUSB0"
    std::string description;           // the USB product string, " A", " B", ... for a chip with several interfaces
    std::string serial;                // the USB serial number, as the chip gives it; empty when it has none
    std::string serial_number;         // as the library lists it: printable, with the letter after it, and
                                       // cut to fit FT_SERIAL_NUMBER_SIZE; empty when the chip has none
    std::string usb_port;              // the USB port, the USB device's name in sysfs: "1-1.2"
                                       // (these two raw, for selection.h to match; the trace prints them printable)
    std::string letter;                // "A", "B", ... for a chip with several interfaces; empty for one
    std::string usb_id;                // vendor:product, "0403:6001"
    std::string usb_interface_number;  // bInterfaceNumber, as sysfs writes it
    std::string node;                  // the device node under the /dev root
    bool numbered = false;             // sysfs gave the device number below
    unsigned major = 0;
    unsigned minor = 0;
};

// Whether a listing traces what it finds: the count query's does; one that a query or an open makes
// for itself does not.
enum class Tracing { quiet, traced };

// What one reading of /sys/class/tty found.
struct Listing {
    bool readable = false;  // false when sysfs cannot be read at all; then `error` says why
    int error = 0;
    std::vector<ListedInterface> interfaces;  // as reported: picked (selection.h) and in order
    std::size_t found_before_picking = 0;     // the interfaces found, before DMXTEST_LINUX_INTERFACES picks
    UsbSide usb;                              // the count query's look at the USB side
};

// Makes the count query's listing and keeps it, so that the description queries and the open that
// follow read the same list, as the vendor's library does. It traces each entry of the tty class,
// taken or skipped and why, each FTDI USB device without a tty and what holds it, and what it
// found.
std::shared_ptr<const Listing> make_listing();

// Returns the last count query's listing; when none was made under the current roots, makes a quiet
// one and does not keep it.
std::shared_ptr<const Listing> last_listing();

// After the open, checks that the tty which has the interface's device number now
// (/sys/dev/char/MAJOR:MINOR) is still that tty, bound to ftdi_sio, with the same description; the
// failure says what differs. A chip plugged in meanwhile can have taken the name and number.
Result<> still_listed(const ListedInterface &listed);

// "ttyUSB0, ttyUSB1", or "none", for the trace.
std::string tty_names(const std::vector<ListedInterface> &interfaces);

// The USB port and, for a chip with several interfaces, the interface's letter: "1-1.2", "1-3 B".
std::string usb_port_name_of(const ListedInterface &interface);

// The device number as sysfs writes it, "188:0".
std::string device_number_of(const ListedInterface &interface);

}  // namespace ftd2xx_linux
