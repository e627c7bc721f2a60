// A small sysfs tree of the shape the kernel gives ttys and USB serial chips, with a device folder
// and the two UUCP lock folders beside it, in a folder of its own.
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

    struct Chip {
        std::optional<std::string> product;  // none: the chip has no product string
        unsigned interfaces = 1;             // bNumInterfaces of the USB device
        unsigned interface_number = 0;       // bInterfaceNumber of the tty's interface
        std::string driver = "ftdi_sio";     // the usb-serial driver bound to the port; none when empty
        std::string device_number = "188:0"; // the tty's dev attribute
        std::string usb_device;              // the USB device's folder name; a new one when empty
        std::optional<std::string> serial_number;  // none: the chip has no serial number
        std::string vendor = "0403", product_id = "6001";

        explicit Chip(std::optional<std::string> product_string = "FT232R USB UART")
            : product(std::move(product_string)) {}
        Chip &interface(unsigned number, unsigned of) {
            interface_number = number;
            interfaces = of;
            return *this;
        }
        Chip &bound_to(std::string name) {
            driver = std::move(name);
            return *this;
        }
        Chip &numbered(std::string major_minor) {
            device_number = std::move(major_minor);
            return *this;
        }
        Chip &on(std::string usb_device_name) {
            usb_device = std::move(usb_device_name);
            return *this;
        }
        Chip &serial(std::string number) {
            serial_number = std::move(number);
            return *this;
        }
    };

    // A tty on a USB serial chip: the USB device, its interface, the usb-serial port and the tty.
    // /sys/class/tty and /sys/dev/char name the tty added last with a name and a device number, as
    // when a chip plugged in later has taken the name and number of one that has gone.
    void add_usb_serial(const std::string &tty, const Chip &chip);
    // Takes a device number out of /sys/dev/char, as when its chip has gone.
    void forget_device_number(const std::string &major_minor);
    // A tty of another kind: a platform serial port bound to driver, or with no device at all.
    void add_plain_tty(const std::string &tty, const std::optional<std::string> &driver);
    // Takes the tty class away, as on a machine without sysfs.
    void remove_tty_class();

private:
    std::filesystem::path root_;
    unsigned usb_devices_ = 0;
};
