// A pseudo-terminal standing in for an interface's tty: the library opens its slave side, found
// through a fake sysfs tree, and the test reads what it sent from the master side.
#pragma once

#include "driver/ftd2xx.h"
#include "tests/driver/linux/fake_sysfs.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Pty {
    int master = -1;
    std::string slave_path;  // /dev/pts/N
    std::string number;      // N, the tty's name in the fake sysfs
    std::string device_number;

    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    void close_master();  // as when the interface is unplugged
    // Reads from the master side until size bytes have come or the time is up.
    std::vector<std::uint8_t> read(std::size_t size, std::chrono::milliseconds patience = std::chrono::seconds(5));
    // Whether nothing more is waiting on the master side.
    bool nothing_waiting();
};

// Makes the fake sysfs show the pty as an FTDI interface with that description and, when given,
// that serial number, and points the library's roots at it (the /dev root is /dev/pts, the lock
// folders the tree's).
void add_pty_interface(FakeSysfs &tree, const Pty &pty, const std::string &description,
                       const std::optional<std::string> &serial_number = std::nullopt);
void use_tree(const FakeSysfs &tree);

FT_HANDLE open_interface(const char *description);
