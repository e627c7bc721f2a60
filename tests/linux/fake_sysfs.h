// A small sysfs tree of the shape the kernel gives ttys and USB serial chips, in a folder of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

class FakeSysfs {
public:
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs &) = delete;
    FakeSysfs &operator=(const FakeSysfs &) = delete;

    std::string sysfs() const { return (root_ / "sys").string(); }
    std::string dev() const { return (root_ / "dev").string(); }

    struct Chip {
        std::optional<std::string> product;  // none: the chip has no product string
        unsigned interfaces = 1;             // bNumInterfaces of the USB device
        unsigned interface_number = 0;       // bInterfaceNumber of the tty's interface
        std::string driver = "ftdi_sio";     // the usb-serial driver bound to the port
        std::string device_number = "188:0"; // the tty's dev attribute
        std::string usb_device;              // the USB device's folder name; a new one when empty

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
    };

    // A tty on a USB serial chip: the USB device, its interface, the usb-serial port and the tty.
    void add_usb_serial(const std::string &tty, const Chip &chip);
    // A tty of another kind: a platform serial port bound to driver, or with no device at all.
    void add_plain_tty(const std::string &tty, const std::optional<std::string> &driver);
    // Takes the tty class away, as on a machine without sysfs.
    void remove_tty_class();

private:
    std::filesystem::path root_;
    unsigned usb_devices_ = 0;
};
