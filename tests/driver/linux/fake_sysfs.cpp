/*
 * Builds a throwaway directory tree that imitates sysfs, /proc and the lock folders, so that code
 * given these roots can look up ttys and USB devices without hardware. Real folders and attribute
 * files go under sys/devices, and the class, bus and number folders hold symlinks to them. The add
 * methods share one path: device_folder places the device, usb_device writes its attributes,
 * interface_folder adds the interface, and links follow. Setup failures mostly surface as
 * exceptions, and the destructor removes the tree.
 */
#include "tests/driver/linux/fake_sysfs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Ends the text with a newline, so readers must strip it. A failed open also leaves the stream in
// a failed state, so the one check covers a missing folder too.
void write_attribute(const fs::path &path, const std::string &text) {
    std::ofstream out(path);
    out << text << '\n';
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The target is stored relative to the link's own folder. Throws when the link already exists, so
// callers that may repeat a name remove the old link or test for it first.
void link_to(const fs::path &link, const fs::path &target) {
    fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
}

// The interface's folder, "1-4:1.0" in the device's.
fs::path interface_folder(const fs::path &usb_device, const std::string &name, unsigned number) {
    const fs::path usb_interface = usb_device / (name + ":1." + std::to_string(number));
    fs::create_directories(usb_interface);
    char text[8];
    // The attribute is two hex digits while the folder name is decimal: interface 10 gives
    // "1-4:1.10" and "0a".
    std::snprintf(text, sizeof text, "%02x", number);
    write_attribute(usb_interface / "bInterfaceNumber", text);
    return usb_interface;
}

}  // namespace

FakeSysfs::FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "ftd2xx-sysfs-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and pattern
    // then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ / "sys/class/tty");
    fs::create_directories(root_ / "sys/dev/char");
    fs::create_directories(root_ / "dev");
    fs::create_directories(run_lock());
    fs::create_directories(var_lock());
    fs::create_directories(root_ / "sys/bus/usb/devices");
    fs::create_directories(root_ / "sys/bus/usb-serial/drivers/ftdi_sio");
    fs::create_directories(proc());
}

FakeSysfs::~FakeSysfs() {
    std::error_code ignored;
    // The open files of a process made unreadable: removable again.
    for (const auto &process : fs::directory_iterator(proc(), ignored))
        fs::permissions(process.path() / "fd", fs::perms::owner_all, ignored);
    // The error_code overload keeps the destructor from throwing. Symlinks are removed, not
    // followed.
    fs::remove_all(root_, ignored);
}

// The kernel puts a device behind a hub in the hub's folder: 1-1.2 in usb1/1-1/, 1-1 in usb1/.
fs::path FakeSysfs::device_folder(const std::string &usb_device) const {
    fs::path folder = root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1";
    const std::size_t bus_end = usb_device.find('-');
    // Each dot after the bus number ends the name of one hub above the device: "1-1.2.3" passes
    // through 1-1 and 1-1.2, and "1-1" has no dot and stays directly in usb1.
    for (std::size_t dot = usb_device.find('.', bus_end); dot != std::string::npos; dot = usb_device.find('.', dot + 1))
        folder /= usb_device.substr(0, dot);
    return folder / usb_device;
}

fs::path FakeSysfs::usb_device(const ChipEntry &chip, std::string &name) {
    // Automatic names run 1-1, 1-2 and so on; a given name leaves the counter alone. Repeating a
    // name reuses the folder and rewrites its attributes, which is how one chip gets several
    // interfaces.
    name = chip.usb_device.empty() ? "1-" + std::to_string(++usb_devices_) : chip.usb_device;
    const fs::path usb_device = device_folder(name);
    fs::create_directories(usb_device);
    if (chip.product) write_attribute(usb_device / "product", *chip.product);
    char interfaces[8];
    std::snprintf(interfaces, sizeof interfaces, "%2u", chip.interfaces);  // as the kernel pads it
    write_attribute(usb_device / "bNumInterfaces", interfaces);
    write_attribute(usb_device / "idVendor", chip.vendor);
    write_attribute(usb_device / "idProduct", chip.product_id);
    write_attribute(usb_device / "busnum", std::to_string(chip.bus));
    write_attribute(usb_device / "devnum", std::to_string(chip.address));
    if (chip.serial_number) write_attribute(usb_device / "serial", *chip.serial_number);
    return usb_device;
}

void FakeSysfs::add_usb_serial(const std::string &tty, const ChipEntry &chip) {
    const fs::path sys = root_ / "sys";
    std::string name;
    // usb_device fills name, which interface_folder takes by reference and reads only in its body,
    // after both arguments are evaluated. Passing it by value could hand over an empty name.
    const fs::path usb_interface = interface_folder(usb_device(chip, name), name, chip.usb_interface_number);
    const fs::path port = usb_interface / tty;
    const fs::path tty_device = port / "tty" / tty;
    fs::create_directories(tty_device);
    if (!chip.driver.empty()) {
        const fs::path driver = sys / "bus/usb-serial/drivers" / chip.driver;
        fs::create_directories(driver);
        link_to(port / "driver", driver);
    }
    write_attribute(tty_device / "dev", chip.device_number);
    link_to(tty_device / "device", port);
    // Only the links by name and by number are replaced; the earlier tty's folder under
    // sys/devices stays. Adding the same tty on the same interface again throws, as its device
    // link is already there.
    fs::remove(sys / "class/tty" / tty);
    link_to(sys / "class/tty" / tty, tty_device);
    const fs::path by_number = sys / "dev/char" / chip.device_number;
    fs::remove(by_number);
    link_to(by_number, tty_device);
}

void FakeSysfs::add_usb_interface(const ChipEntry &chip) {
    std::string name;
    const fs::path usb_interface = interface_folder(usb_device(chip, name), name, chip.usb_interface_number);
    if (!chip.driver.empty()) {
        const fs::path driver = root_ / "sys/bus/usb/drivers" / chip.driver;
        fs::create_directories(driver);
        link_to(usb_interface / "driver", driver);
    }
    list_on_bus(name);
    const fs::path listed = root_ / "sys/bus/usb/devices" / usb_interface.filename();
    // The test lets the same interface be added again, for instance to rewrite its attributes,
    // when it has no driver link.
    if (!fs::is_symlink(listed)) link_to(listed, usb_interface);
}

void FakeSysfs::list_on_bus(const std::string &usb_device) {
    const fs::path listed = root_ / "sys/bus/usb/devices" / usb_device;
    if (!fs::is_symlink(listed)) link_to(listed, device_folder(usb_device));
}

void FakeSysfs::add_new_id(const std::string &vendor_and_product) {
    // Appends, so earlier ids stay. The driver folder must still exist, as opening the file does
    // not create it.
    std::ofstream(root_ / "sys/bus/usb-serial/drivers/ftdi_sio/new_id", std::ios::app) << vendor_and_product << '\n';
}

// Adding a tty bound to ftdi_sio afterwards makes the folder again, so unload after the ttys are
// added.
void FakeSysfs::unload_ftdi_sio() { fs::remove_all(root_ / "sys/bus/usb-serial/drivers/ftdi_sio"); }

void FakeSysfs::add_process(unsigned pid, const std::string &command, const std::vector<std::string> &open_files,
                            bool readable) {
    const fs::path process = root_ / "proc" / std::to_string(pid);
    fs::create_directories(process / "fd");
    write_attribute(process / "comm", command);
    // Descriptors count from 0 in the order given. The link text is stored as it is, so the file
    // need not exist.
    for (std::size_t fd = 0; fd < open_files.size(); ++fd)
        fs::create_symlink(open_files[fd], process / "fd" / std::to_string(fd));
    // Comes last, since the links could not be created in a closed folder. comm stays readable.
    if (!readable) fs::permissions(process / "fd", fs::perms::none);
}

std::string FakeSysfs::usbfs_node(const ChipEntry &chip) const {
    char name[16];
    // Pads to three digits, so bus 1 and address 12 give "001/012". Only the path is composed; no
    // node is created.
    std::snprintf(name, sizeof name, "%03u/%03u", chip.bus, chip.address);
    return dev() + "/bus/usb/" + name;
}

void FakeSysfs::replace_with_fifo(const std::string &path) {
    // mkfifo fails on an existing path, so the old file goes first.
    fs::remove(path);
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path + " failed");
}

void FakeSysfs::forget_device_number(const std::string &major_minor) {
    // The tty's class link and its dev attribute remain.
    fs::remove(root_ / "sys/dev/char" / major_minor);
}

void FakeSysfs::add_plain_tty(const std::string &tty, const std::optional<std::string> &driver) {
    const fs::path sys = root_ / "sys";
    // Without a driver the tty gets no device link, which is what tells it from a tty on a port.
    // Neither kind is entered in sys/dev/char.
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

// The folders under sys/devices survive, but adding a tty afterwards throws because its class link
// has no parent folder.
void FakeSysfs::remove_tty_class() { fs::remove_all(root_ / "sys/class"); }
