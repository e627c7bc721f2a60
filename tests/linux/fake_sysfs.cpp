/*
 * Builds a throwaway copy of the sysfs layout out of plain folders, attribute files and symbolic
 * links, under one temporary folder. The constructor makes the fixed folders, which the functions
 * adding ttys rely on when they place their links, and the destructor removes everything. A tty's
 * real folder lies under sys/devices, and the class and device number entries are links to it.
 */
#include "tests/linux/fake_sysfs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

void write_attribute(const fs::path &path, const std::string &text) {
    std::ofstream out(path);
    out << text << '\n';
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The link is relative, so it resolves inside the tree: from sys/class/tty it starts with
// ../../devices. The link's own folder must exist already.
void link_to(const fs::path &link, const fs::path &target) {
    fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
}

}  // namespace

FakeSysfs::FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "ftd2xx-sysfs-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string itself holds the new folder's path
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ / "sys/class/tty");
    fs::create_directories(root_ / "sys/dev/char");
    fs::create_directories(root_ / "dev");
    fs::create_directories(run_lock());
    fs::create_directories(var_lock());
}

FakeSysfs::~FakeSysfs() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void FakeSysfs::add_usb_serial(const std::string &tty, const Chip &chip) {
    const fs::path sys = root_ / "sys";
    // Unnamed chips become 1-1, 1-2 and so on. Giving the same name in several calls puts their
    // interfaces under one USB device.
    const std::string name = chip.usb_device.empty() ? "1-" + std::to_string(++usb_devices_) : chip.usb_device;
    const fs::path usb_device = sys / "devices/pci0000:00/0000:00:14.0/usb1" / name;
    const fs::path usb_interface = usb_device / (name + ":1." + std::to_string(chip.interface_number));
    const fs::path port = usb_interface / tty;
    const fs::path tty_device = port / "tty" / tty;
    // This also creates the folders of the USB device, the interface and the port, which the
    // attributes below are written into.
    fs::create_directories(tty_device);
    if (chip.product) write_attribute(usb_device / "product", *chip.product);
    char interfaces[8], number[8];
    std::snprintf(interfaces, sizeof interfaces, "%2u", chip.interfaces);  // as the kernel pads it
    // The interface number is two hexadecimal digits, so 1 is written as 01 and 10 as 0a.
    std::snprintf(number, sizeof number, "%02x", chip.interface_number);
    write_attribute(usb_device / "bNumInterfaces", interfaces);
    write_attribute(usb_device / "idVendor", chip.vendor);
    write_attribute(usb_device / "idProduct", chip.product_id);
    if (chip.serial_number) write_attribute(usb_device / "serial", *chip.serial_number);
    write_attribute(usb_interface / "bInterfaceNumber", number);
    if (!chip.driver.empty()) {
        const fs::path driver = sys / "bus/usb-serial/drivers" / chip.driver;
        fs::create_directories(driver);
        link_to(port / "driver", driver);
    }
    write_attribute(tty_device / "dev", chip.device_number);
    link_to(tty_device / "device", port);
    // Creating a link fails where one exists, so the old one goes first. Only the link is removed,
    // and the earlier tty's folder stays. The same holds for the device number below, which chips
    // share unless they are given their own.
    fs::remove(sys / "class/tty" / tty);
    link_to(sys / "class/tty" / tty, tty_device);
    const fs::path by_number = sys / "dev/char" / chip.device_number;
    fs::remove(by_number);
    link_to(by_number, tty_device);
}

// Only the lookup by number goes. The tty's class entry and its dev attribute stay.
void FakeSysfs::forget_device_number(const std::string &major_minor) { fs::remove(root_ / "sys/dev/char" / major_minor); }

// Without a driver the tty gets no device link, as for a virtual console. Neither kind is entered
// under sys/dev/char.
void FakeSysfs::add_plain_tty(const std::string &tty, const std::optional<std::string> &driver) {
    const fs::path sys = root_ / "sys";
    if (!driver) {
        const fs::path tty_device = sys / "devices/virtual/tty" / tty;
        fs::create_directories(tty_device);
        write_attribute(tty_device / "dev", "4:0");
        link_to(sys / "class/tty" / tty, tty_device);
        return;
    }
    const fs::path port = sys / "devices/platform" / (*driver + "." + tty);
    const fs::path tty_device = port / "tty" / tty;
    fs::create_directories(tty_device);
    const fs::path bound = sys / "bus/platform/drivers" / *driver;
    fs::create_directories(bound);
    link_to(port / "driver", bound);
    write_attribute(tty_device / "dev", "4:64");
    link_to(tty_device / "device", port);
    link_to(sys / "class/tty" / tty, tty_device);
}

void FakeSysfs::remove_tty_class() { fs::remove_all(root_ / "sys/class"); }
