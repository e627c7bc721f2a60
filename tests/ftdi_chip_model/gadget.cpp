/*
 * Builds a USB gadget in configfs that presents itself as an FTDI chip, with FunctionFS passing
 * its endpoints to user space. make_gadget writes the identity, sets up the configuration and
 * mount, then feeds descriptors and strings to ep0 before it opens the bulk endpoints. plug can
 * follow only then, since it binds the finished gadget to a controller, and unplug undoes just
 * that binding. The steps share no state but the kernel's folders, whose names all derive from the
 * socket's controller number. Failing steps leave their reason in the caller's error string,
 * except in unplug, which returns only false.
 */
#include "tests/ftdi_chip_model/gadget.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ftdi_chip_model {
namespace {

// The gadget's folder in configfs, its FunctionFS instance and where that is mounted, by socket.
std::string gadget_of(const Socket &socket) {
    return "/sys/kernel/config/usb_gadget/ftdi" + std::to_string(socket.controller);
}
// This name ties the `ffs.` function folder to the mount: for controller 1 the folder is
// `ffs.chip1`, and functionfs must be mounted with `chip1` as its source.
std::string instance_of(const Socket &socket) { return "chip" + std::to_string(socket.controller); }
std::string mount_of(const Socket &socket) { return "/dev/ffs-" + instance_of(socket); }

// Bit 7 of an endpoint address gives the direction as the host sees it: 0x81 is endpoint 1 towards
// the host, 0x02 endpoint 2 away from it.
constexpr std::uint8_t bulk_in_address = 0x81, bulk_out_address = 0x02;
// A high-speed chip needs this too, for its full-speed descriptors, as 64 bytes is the most a
// full-speed bulk endpoint may have.
constexpr std::size_t full_speed_packet = 64;

// Reads errno, so it has to run before another call can change it; write_text therefore calls it
// ahead of close.
std::string describe(const std::string &what) { return what + ": " + std::strerror(errno); }

// Opens without O_CREAT: the attribute must already exist, which in configfs means its folder was
// made first. The text goes in a single write, and a short one counts as failure.
bool write_text(const std::string &path, const std::string &text, std::string &error) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written) error = describe("writing " + path);
    if (fd >= 0) close(fd);
    return written;
}

// A folder that is already there counts as made, so an earlier run's gadget folders do not stop
// this one.
bool make_folder(const std::string &path, std::string &error) {
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    error = describe("mkdir " + path);
    return false;
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// Low byte first, as USB descriptors and the FunctionFS headers want it: 0x0200 becomes 00 02.
void put16(std::vector<std::uint8_t> &out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// One interface of the vendor's class with a bulk IN and a bulk OUT endpoint, as the chip has.
void put_interface(std::vector<std::uint8_t> &out, std::size_t packet_size) {
    out.insert(out.end(), {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0, 2, 0xff, 0xff, 0xff, 0});
    for (std::uint8_t address : {bulk_in_address, bulk_out_address}) {
        // Four bytes here, two of packet size and one of interval make the seven that
        // USB_DT_ENDPOINT_SIZE announces.
        out.insert(out.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, address, USB_ENDPOINT_XFER_BULK});
        put16(out, static_cast<unsigned>(packet_size));
        out.push_back(0);
    }
}

// Vendor requests go to the device, not to an interface: FunctionFS passes them on only with
// FUNCTIONFS_ALL_CTRL_RECIP.
std::vector<std::uint8_t> descriptors(const ChipType &type) {
    std::uint32_t flags = FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_ALL_CTRL_RECIP;
    if (type.high_speed) flags |= FUNCTIONFS_HAS_HS_DESC;
    std::vector<std::uint8_t> body;
    // Descriptors per speed: one interface and two endpoints. The counts for both speeds must come
    // before the first descriptor, and each is present only if its flag is set.
    put32(body, 3);
    if (type.high_speed) put32(body, 3);
    put_interface(body, full_speed_packet);
    if (type.high_speed) put_interface(body, type.packet_size);
    std::vector<std::uint8_t> blob;
    put32(blob, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    // The length covers the whole blob, including the 12 bytes of magic, length and flags. For a
    // full-speed chip the body is 4 + 9 + 7 + 7 = 27, so 39; with high speed it is 8 + 2 * 23 =
    // 54, so 66.
    put32(blob, static_cast<std::uint32_t>(12 + body.size()));
    put32(blob, flags);
    blob.insert(blob.end(), body.begin(), body.end());
    return blob;
}

// The interface has no string of its own; the device's strings come from configfs.
std::vector<std::uint8_t> no_strings() {
    std::vector<std::uint8_t> blob;
    put32(blob, FUNCTIONFS_STRINGS_MAGIC);
    // Four 32-bit words: magic, this length, and zero for both the string and the language count.
    put32(blob, 16);
    put32(blob, 0);
    put32(blob, 0);
    return blob;
}

bool write_blob(int fd, const std::vector<std::uint8_t> &blob, const char *what, std::string &error) {
    if (write(fd, blob.data(), blob.size()) == static_cast<ssize_t>(blob.size())) return true;
    error = describe(std::string("writing the ") + what + " to ep0");
    return false;
}

int open_endpoint(const Socket &socket, const std::string &name, std::string &error) {
    const std::string path = mount_of(socket) + "/" + name;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) error = describe("opening " + path);
    return fd;
}

bool identify(const ChipType &type, const Socket &socket, std::string &error) {
    const std::string gadget = gadget_of(socket);
    const std::string strings = gadget + "/strings/0x409";
    // The chain stops at the first failure, so error keeps that step's reason. Each folder comes
    // before the writes into it, because configfs creates the attributes along with the folder.
    return make_folder(gadget, error) && write_text(gadget + "/idVendor", hex(type.vendor_id), error) &&
           write_text(gadget + "/idProduct", hex(type.product_id), error) &&
           write_text(gadget + "/bcdDevice", hex(type.bcd_device), error) &&
           write_text(gadget + "/bcdUSB", hex(0x0200), error) && make_folder(strings, error) &&
           write_text(strings + "/manufacturer", "FTDI", error) &&
           write_text(strings + "/product", type.product, error) &&
           write_text(strings + "/serialnumber", socket.serial_number, error);
}

bool configure(const Socket &socket, std::string &error) {
    const std::string gadget = gadget_of(socket), ffs_mount = mount_of(socket);
    const std::string config = gadget + "/configs/c.1";
    const std::string function_name = "ffs." + instance_of(socket);
    const std::string function = gadget + "/functions/" + function_name;
    if (!make_folder(config, error) || !write_text(config + "/MaxPower", "90", error) || !make_folder(function, error))
        return false;
    // The link puts the function into the configuration, so both folders must exist by now; a link
    // left from before is accepted.
    if (symlink(function.c_str(), (config + "/" + function_name).c_str()) != 0 && errno != EEXIST) {
        error = describe("linking " + function_name + " into the configuration");
        return false;
    }
    if (!make_folder(ffs_mount, error)) return false;
    // Works only once the function folder exists, since making that folder registers the instance
    // name mounted here.
    if (mount(instance_of(socket).c_str(), ffs_mount.c_str(), "functionfs", 0, nullptr) != 0) {
        error = describe("mounting functionfs at " + ffs_mount);
        return false;
    }
    return true;
}

// The Nth USB device controller by name; empty when there are not so many.
std::string controller_name(unsigned controller) {
    std::vector<std::string> names;
    if (DIR *controllers = opendir("/sys/class/udc")) {
        while (dirent *entry = readdir(controllers))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(controllers);
    }
    // readdir promises no order, so sorting is what makes a number mean the same controller each
    // time. The order is that of text: a name ending in `.10` sorts before one ending in `.2`.
    std::sort(names.begin(), names.end());
    return controller < names.size() ? names[controller] : std::string();
}

}  // namespace

bool make_gadget(const ChipType &type, const Socket &socket, Endpoints &endpoints, std::string &error) {
    if (!identify(type, socket, error) || !configure(socket, error)) return false;
    endpoints.control = open_endpoint(socket, "ep0", error);
    // FunctionFS expects the descriptors first and the strings second, and creates the ep1 and ep2
    // files only after both. The descriptors opened here pass to the caller through endpoints.
    if (endpoints.control < 0 || !write_blob(endpoints.control, descriptors(type), "descriptors", error) ||
        !write_blob(endpoints.control, no_strings(), "strings", error))
        return false;
    // The files are numbered by the order of the endpoint descriptors, so ep1 is the IN endpoint
    // that put_interface lists first.
    endpoints.bulk_in = open_endpoint(socket, "ep1", error);
    // Skipping ep2 after ep1 failed keeps the first reason in error and still makes the result
    // false.
    endpoints.bulk_out = endpoints.bulk_in < 0 ? -1 : open_endpoint(socket, "ep2", error);
    return endpoints.bulk_out >= 0;
}

bool plug(const Socket &socket, std::string &error) {
    const std::string controller = controller_name(socket.controller);
    if (controller.empty()) {
        error = "no USB device controller number " + std::to_string(socket.controller) + " in /sys/class/udc";
        return false;
    }
    return write_text(gadget_of(socket) + "/UDC", controller, error);
}

bool unplug(const Socket &socket) {
    std::string error;
    // A lone newline gives the kernel an empty controller name, which unbinds the gadget; its
    // folders and mount stay in place.
    return write_text(gadget_of(socket) + "/UDC", "\n", error);
}

}  // namespace ftdi_chip_model
