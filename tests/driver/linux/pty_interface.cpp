/*
 * Opens a pseudo-terminal pair, keeps the master side for the test and shows the slave side to the
 * library through a fake sysfs tree. A test builds a Pty, adds it with add_pty_interface and makes
 * the tree the library's roots with use_tree before it calls open_interface. What the library then
 * writes to the slave is taken from the master with read.
 */
#include "tests/driver/linux/pty_interface.h"

#include "driver/linux/roots.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

Pty::Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
    slave_path = ptsname(master);
    // /dev/pts/7 gives "7": the tty's name in the tree, which joined to the /dev/pts root is the
    // slave's path again.
    number = slave_path.substr(slave_path.find_last_of('/') + 1);
    // The slave's node exists from unlockpt on; its device number is what sysfs would show.
    struct stat node {};
    if (stat(slave_path.c_str(), &node) != 0) throw std::runtime_error("no pts node");
    device_number = std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev));
}

Pty::~Pty() { close_master(); }

void Pty::close_master() {
    if (master >= 0) close(master);
    // With -1 a second call, the destructor's included, cannot close a number since given to
    // another file.
    master = -1;
}

std::vector<std::uint8_t> Pty::read(std::size_t size, std::chrono::milliseconds patience) {
    std::vector<std::uint8_t> got;
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (got.size() < size) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{master, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the loop's head, where the deadline
        // decides.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        std::uint8_t chunk[4096];
        // Bytes beyond size stay in the tty for the next call.
        ssize_t n = ::read(master, chunk, std::min(sizeof chunk, size - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

bool Pty::nothing_waiting() {
    pollfd ready{master, POLLIN, 0};
    return poll(&ready, 1, 50) == 0;
}

void add_pty_interface(FakeSysfs &tree, const Pty &pty, const std::string &description,
                       const std::optional<std::string> &serial_number) {
    FakeSysfs::ChipEntry chip(description);
    chip.numbered(pty.device_number).serial_number = serial_number;
    tree.add_usb_serial(pty.number, chip);
}

void use_tree(const FakeSysfs &tree) { ftd2xx_linux::set_roots({tree.sysfs(), "/dev/pts", tree.lock_folders()}); }

FT_HANDLE open_interface(const char *description) {
    return FT_W32_CreateFile(description, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION, nullptr);
}
