#include "driver/linux/usb_diagnosis.h"

#include "driver/common/text.h"
#include "driver/linux/enumeration.h"
#include "driver/linux/holders.h"
#include "driver/linux/kernel_files.h"
#include "driver/linux/roots.h"
#include "driver/linux/trace.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace ftd2xx_linux {
namespace {

using ftd2xx_common::printable;

constexpr const char *ftdi_vendor = "0403";

// The product ids of FTDI's own chips, which every ftdi_sio takes: FT8U100AX, FT232 and FT245
// (and their other id), FT2232, FT4232H, FT232H and the FT-X series. It takes many more that sysfs
// does not show; a USB interface with one of those and no driver gets a new_id line that does no harm.
bool built_in_id(const std::string &product) {
    static const char *const ids[] = {"8372", "6001", "6006", "6010", "6011", "6014", "6015"};
    return std::find(std::begin(ids), std::end(ids), product) != std::end(ids);
}

std::string usb_serial_driver_folder() { return roots().sysfs + "/bus/usb-serial/drivers/" + serial_driver; }

// The ids added to ftdi_sio at run time, as its new_id lists them ("0403 abcd" a line).
bool added_id(const std::string &vendor, const std::string &product) {
    std::istringstream lines(kernel_files::read_text(usb_serial_driver_folder() + "/new_id").value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (line == vendor + " " + product) return true;
    return false;
}

// The command that new_id line gives is run as root: only an id as the kernel writes one goes in it.
bool is_usb_id(const std::string &id) {
    return id.size() == 4 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool is_folder(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string no_driver(const std::string &vendor, const std::string &product) {
    const std::string said = "no driver is bound to it";
    if (!is_folder(usb_serial_driver_folder()))
        return said + ", and ftdi_sio is not loaded: as root, modprobe ftdi_sio";
    if (!is_usb_id(vendor) || !is_usb_id(product) || built_in_id(product) || added_id(vendor, product)) return said;
    return said + "; ftdi_sio may not know " + vendor + ":" + product + ": to bind it, as root, echo " + vendor + " " +
           product + " > " + usb_serial_driver_folder() + "/new_id";
}

std::string usbfs_folder() { return roots().dev + "/bus/usb"; }

std::string usb_devices_folder() { return roots().sysfs + "/bus/usb/devices"; }

// /dev/bus/usb/BBB/DDD, where a program opens the device to drive it through usbfs.
std::string usbfs_node(const std::string &usb_device) {
    auto bus = kernel_files::parse_number(kernel_files::read_text(usb_device + "/busnum"), 10);
    auto device = kernel_files::parse_number(kernel_files::read_text(usb_device + "/devnum"), 10);
    if (!bus || !device || *bus > 999 || *device > 999) return {};
    char name[16];
    std::snprintf(name, sizeof name, "%03lu/%03lu", *bus, *device);
    return usbfs_folder() + "/" + name;
}

std::string claimed_through_usbfs(const std::string &usb_device, FolderHolders &usbfs_holders) {
    const std::string said = "claimed through usbfs by a program";
    const std::string node = usbfs_node(usb_device);
    if (node.empty()) return said + " (sysfs gives no bus and device number to look for it by)";
    return said + ": " + holders_text(usbfs_holders.of(node), node);
}

// What holds a USB interface that has no tty of ftdi_sio.
std::string holder_of(const std::string &usb_interface, const std::string &usb_device, const std::string &vendor,
                      const std::string &product, FolderHolders &usbfs_holders) {
    auto driver = kernel_files::driver_of(usb_interface);
    if (!driver) return no_driver(vendor, product);
    if (*driver == "usbfs") return claimed_through_usbfs(usb_device, usbfs_holders);
    if (*driver == serial_driver) return std::string("bound to ") + serial_driver + ", but no tty of it is listed";
    return "bound to " + printable(*driver) + ", not " + serial_driver;
}

// The device's USB interfaces are its children named "1-4:1.0", "1-4:1.1", ..., in that order.
std::vector<std::string> usb_interfaces_of(const std::string &usb_device, const std::string &name) {
    std::vector<std::string> usb_interfaces;
    for (const std::string &child : kernel_files::names_in(usb_device).value_or({}))
        if (child.rfind(name + ":", 0) == 0) usb_interfaces.push_back(child);
    std::sort(usb_interfaces.begin(), usb_interfaces.end());
    return usb_interfaces;
}

// The USB interfaces of the device, by their real paths, that have no tty of ftdi_sio.
std::vector<std::string> without_tty(const std::string &usb_device, const std::string &name,
                                     const std::set<std::string> &usb_interfaces_with_tty) {
    std::vector<std::string> found;
    for (const std::string &usb_interface : usb_interfaces_of(usb_device, name)) {
        auto path = kernel_files::real_path(usb_device + "/" + usb_interface);
        if (path && !usb_interfaces_with_tty.count(*path)) found.push_back(*path);
    }
    return found;
}

std::string device_line(const std::string &usb_device, const std::string &name, const std::vector<std::string> &ttyless,
                        FolderHolders &usbfs_holders) {
    const std::string vendor = kernel_files::printable_text(usb_device + "/idVendor");
    const std::string product = kernel_files::printable_text(usb_device + "/idProduct");
    const std::string serial = kernel_files::printable_text(usb_device + "/serial");
    std::string line = "USB " + printable(name) + ": " + vendor + ":" + product + " \"" +
                       kernel_files::printable_text(usb_device + "/product") + "\", serial " +
                       (serial.empty() ? "none" : serial) + ", no tty of " + serial_driver;
    for (std::size_t i = 0; i < ttyless.size(); ++i)
        line += (i ? "; on interface " : " on interface ") +
                kernel_files::printable_text(ttyless[i] + "/bInterfaceNumber") + ": " +
                holder_of(ttyless[i], usb_device, vendor, product, usbfs_holders);
    return line;
}

}  // namespace

UsbSide trace_usb_side(const std::set<std::string> &usb_interfaces_with_tty) {
    const std::string bus = usb_devices_folder();
    std::vector<std::string> names = kernel_files::names_in(bus).value_or({});
    std::sort(names.begin(), names.end());
    UsbSide side;
    side.bus = !names.empty();
    FolderHolders usbfs_holders(usbfs_folder());  // /proc read once for the whole count query, and only for the trace
    for (const std::string &name : names) {
        if (name.find(':') != std::string::npos) continue;  // a USB interface; its device is listed too
        auto usb_device = kernel_files::real_path(bus + "/" + name);
        if (!usb_device || kernel_files::read_text(*usb_device + "/idVendor") != ftdi_vendor) continue;
        ++side.ftdi_devices;
        const std::vector<std::string> ttyless = without_tty(*usb_device, name, usb_interfaces_with_tty);
        if (ttyless.empty()) continue;
        ++side.without_tty;
        if (trace::on()) trace::note(device_line(*usb_device, name, ttyless, usbfs_holders));
    }
    return side;
}

// Interfaces found but all left out by DMXTEST_LINUX_INTERFACES are hinted at where it picks.
void hint_at_no_interface(const Listing &listing) {
    if (!listing.interfaces.empty() || listing.found_before_picking > 0) return;
    const UsbSide &usb = listing.usb;
    if (usb.without_tty > 0) {
        trace::hint(std::to_string(usb.without_tty) +
                    (usb.without_tty == 1 ? " FTDI USB device has" : " FTDI USB devices have") +
                    " no serial port of ftdi_sio; DMXTEST_LINUX_TRACE=1 says why");
    } else if (!usb.bus) {
        trace::hint(
            "no USB bus here (" + usb_devices_folder() +
            " lists nothing); run dmxtest where the interface is plugged in, or pass it to this container or virtual machine");
    } else if (usb.ftdi_devices == 0) {
        trace::hint(
            "no FTDI chip (USB vendor 0403) is on any USB bus; check the interface's cable and port, and that lsusb lists it");
    }
}

}  // namespace ftd2xx_linux
