// A small sysfs tree of the shape the kernel gives ttys and USB serial chips, with a device folder,
// the two UUCP lock folders and a /proc beside it, in a folder of its own. ftdi_sio is loaded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FakeSysfs {
public:
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs &) = delete;
    FakeSysfs &operator=(const FakeSysfs &) = delete;

    std::string sysfs() const { return (root_ / "sys").string(); }
    std::string dev() const { return (root_ / "dev").string(); }
    std::string run_lock() const { return (root_ / "run/lock").string(); }
    std::string var_lock() const { return (root_ / "var/lock").string(); }
    std::vector<std::string> lock_folders() const { return {run_lock(), var_lock()}; }
    std::string proc() const { return (root_ / "proc").string(); }

    // What sysfs shows of a chip: its USB device and one of its USB interfaces.
    struct ChipEntry {
        std::optional<std::string> product;   // none: the chip has no product string
        unsigned interfaces = 1;              // bNumInterfaces of the USB device
        unsigned usb_interface_number = 0;    // bInterfaceNumber of the tty's USB interface
        std::string driver = "ftdi_sio";      // the usb-serial driver bound to the port; none when empty
        std::string device_number = "188:0";  // the tty's dev attribute
        std::string usb_device;  // the USB device's folder name, its USB port ("1-1.2"); a new one when empty
        std::optional<std::string> serial_number;  // none: the chip has no serial number
        std::string vendor = "0403", product_id = "6001";
        unsigned bus = 1, address = 2;  // busnum and devnum of the USB device

        explicit ChipEntry(std::optional<std::string> product_string = "FT232R USB UART")
            : product(std::move(product_string)) {}
        ChipEntry &interface(unsigned number, unsigned of) {
            usb_interface_number = number;
            interfaces = of;
            return *this;
        }
        ChipEntry &bound_to(std::string name) {
            driver = std::move(name);
            return *this;
        }
        ChipEntry &numbered(std::string major_minor) {
            device_number = std::move(major_minor);
            return *this;
        }
        ChipEntry &on(std::string usb_device_name) {
            usb_device = std::move(usb_device_name);
            return *this;
        }
        ChipEntry &serial(std::string number) {
            serial_number = std::move(number);
            return *this;
        }
        ChipEntry &ids(std::string vendor_id, std::string product) {
            vendor = std::move(vendor_id);
            product_id = std::move(product);
            return *this;
        }
        ChipEntry &at(unsigned bus_number, unsigned device_address) {
            bus = bus_number;
            address = device_address;
            return *this;
        }
    };

    // A tty on a USB serial chip: the USB device, its USB interface, the port and the tty.
    // /sys/class/tty and /sys/dev/char name the tty added last with a name and a device number, as
    // when a chip plugged in later has taken the name and number of one that has gone.
    void add_usb_serial(const std::string &tty, const ChipEntry &chip);
    // An interface of a USB device that has no tty, bound to the chip's driver (a USB driver such
    // as usbfs here) or to none; the device is listed in /sys/bus/usb/devices.
    void add_usb_interface(const ChipEntry &chip);
    // Lists a USB device that add_usb_serial made in /sys/bus/usb/devices, as the kernel lists them all.
    void list_on_bus(const std::string &usb_device);
    // Run-time ids in ftdi_sio's new_id, "0403 abcd" a line; or ftdi_sio not loaded at all.
    void add_new_id(const std::string &vendor_and_product);
    void unload_ftdi_sio();
    // A process in the tree's /proc with the files given open; its open files readable by none
    // but root, when not readable.
    void add_process(unsigned pid, const std::string &command, const std::vector<std::string> &open_files,
                     bool readable = true);
    // The usbfs node of a chip, under the tree's device folder: dev/bus/usb/001/002.
    std::string usbfs_node(const ChipEntry &chip) const;
    // Puts a FIFO where the file at the path was.
    void replace_with_fifo(const std::string &path);
    // Takes a device number out of /sys/dev/char, as when its chip has gone.
    void forget_device_number(const std::string &major_minor);
    // A tty of another kind: on a port of the platform bound to driver, or with no device at all.
    void add_plain_tty(const std::string &tty, const std::optional<std::string> &driver);
    // Takes the tty class away, as on a machine without sysfs.
    void remove_tty_class();

private:
    std::filesystem::path device_folder(const std::string &usb_device) const;
    // The USB device's folder with its attributes, made when it is not there yet.
    std::filesystem::path usb_device(const ChipEntry &chip, std::string &name);

    std::filesystem::path root_;
    unsigned usb_devices_ = 0;
};
