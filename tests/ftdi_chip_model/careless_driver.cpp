// Drives the FTDI chip model in the guest directly through usbfs, with ftdi_sio taken off it, as a
// careless driver would, so that the model's fault detection has faults to see (faults): a
// break-on while bytes are still in the buffer, bytes written during a break, and a modem-status
// request right after a write, then the same by one byte, and a frame one byte short; or (held), with the model's CTS
// held off, RTS/CTS flow control turned on and more written than the buffer holds. What the model must report follows
// from what this program did and when, and is written to the file given, one fact a line, for the checker on the host:
//   careless_driver faults|held OUTPUT
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/usbdevice_fs.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned char bulk_out = 0x02;
constexpr unsigned timeout_ms = 2000;
// 10000 baud (3 MHz / 300), 8 data bits, no parity, 2 stop bits; bit 14 the break. The line is
// slow so that the emulation's delays, even on a loaded machine, are short beside a byte's time.
constexpr unsigned short divisor_10000 = 300, eight_none_two = 8 | 2 << 11, break_on = 1 << 14;
constexpr double byte_us = 1100;  // 11 bits at 100 us
// The slowest rate the chip takes, 3 MHz / 16383, 183.1 baud: a byte of 11 bits takes 60.1 ms.
constexpr unsigned short divisor_slowest = 16383, divisor_250000 = 12;
constexpr double byte_us_slowest = 11e6 * 16383 / 3e6;
constexpr unsigned char clear_to_send = 0x10, holding_register_empty = 0x20, transmitter_empty = 0x40;
constexpr unsigned short rts_cts_flow = 1 << 8;

// The chip's device node, by the vendor ID in sysfs.
std::string find_chip() {
    const std::string devices = "/sys/bus/usb/devices";
    std::string found;
    if (DIR *folder = opendir(devices.c_str())) {
        while (dirent *entry = readdir(folder)) {
            const std::string base = devices + "/" + entry->d_name;
            std::string vendor, bus, device;
            std::ifstream(base + "/idVendor") >> vendor;
            std::ifstream(base + "/busnum") >> bus;
            std::ifstream(base + "/devnum") >> device;
            if (vendor == "0403" && found.empty()) {
                char path[64];
                std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", std::stoi(bus), std::stoi(device));
                found = path;
            }
        }
        closedir(folder);
    }
    return found;
}

// The chip's usbfs node, open: its vendor requests and bulk writes go straight to the device.
class UsbfsHandle {
public:
    explicit UsbfsHandle(int fd) : fd_(fd) {}

    bool request(unsigned char request, unsigned short value, unsigned short index = 0) {
        usbdevfs_ctrltransfer transfer{0x40, request, value, index, 0, timeout_ms, nullptr};
        return ioctl(fd_, USBDEVFS_CONTROL, &transfer) >= 0 || fail("vendor request " + std::to_string(request));
    }

    bool modem_status(unsigned char (&status)[2]) {
        usbdevfs_ctrltransfer transfer{0xc0, 5, 0, 0, 2, timeout_ms, status};
        return ioctl(fd_, USBDEVFS_CONTROL, &transfer) == 2 || fail("modem status");
    }

    bool write(std::size_t count) {
        return write_within(count, timeout_ms) == static_cast<int>(count) || fail("bulk write");
    }

    // The bytes written, or -1 with errno ETIMEDOUT when the chip had not taken them all in time.
    int write_within(std::size_t count, unsigned milliseconds) {
        std::vector<unsigned char> bytes(count, 0x55);
        usbdevfs_bulktransfer transfer{bulk_out, static_cast<unsigned>(count), milliseconds, bytes.data()};
        return ioctl(fd_, USBDEVFS_BULK, &transfer);
    }

    bool set_break(bool on) { return request(4, static_cast<unsigned short>(eight_none_two | (on ? break_on : 0))); }

    static bool fail(const std::string &what) {
        std::fprintf(stderr, "careless_driver: %s: %s\n", what.c_str(), std::strerror(errno));
        return false;
    }

private:
    int fd_;
};

double us_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// Faults of one byte: the modem status while the last byte of a write leaves, and a break-on then,
// at the slowest rate, where the byte takes 60.1 ms, long beside the emulation's delays, which on
// 5.10's dummy_hcd outlast a byte at 300 baud (docs/chip-model.md); one byte written under a break;
// and a frame of 512 bytes in place of 513, behind a break and ended by one, at 250000 baud.
bool make_one_byte_faults(UsbfsHandle &chip, std::ofstream &out) {
    unsigned char leaving[2] = {};
    bool ok = chip.request(3, divisor_slowest);
    const auto write_begun = Clock::now();
    ok = ok && chip.write(1) && chip.modem_status(leaving) && chip.set_break(true);
    out << "one-byte-cut within-us=" << us_between(write_begun, Clock::now()) << " byte-us=" << byte_us_slowest
        << "\nstatus-while-leaving thre=" << !!(leaving[1] & holding_register_empty)
        << " temt=" << !!(leaving[1] & transmitter_empty) << "\n";
    std::this_thread::sleep_for(milliseconds(80));
    ok = ok && chip.set_break(false) && chip.set_break(true) && chip.write(1);
    std::this_thread::sleep_for(milliseconds(80));
    ok = ok && chip.set_break(false) && chip.request(3, divisor_250000) && chip.set_break(true);
    std::this_thread::sleep_for(milliseconds(1));
    ok = ok && chip.set_break(false) && chip.write(512);
    std::this_thread::sleep_for(milliseconds(40));
    ok = ok && chip.set_break(true);
    std::this_thread::sleep_for(milliseconds(1));
    ok = ok && chip.set_break(false);
    out << "short-frame bytes=512\n";
    return ok;
}

bool make_faults(UsbfsHandle &chip, std::ofstream &out) {
    bool ok = true;
    // 256 bytes: the write returns once the chip has taken the last packet, its buffer full; at
    // once a break-on cuts the frame, and what has not left by then is cut. The first byte began
    // after the write did, so no more bytes than the time to the break-on's answer holds have left.
    const auto write_begun = Clock::now();
    ok = ok && chip.write(256);
    ok = ok && chip.set_break(true);
    const auto broken = Clock::now();
    const int most_left = static_cast<int>(us_between(write_begun, broken) / byte_us) + 1;
    // At most a full buffer's 128 bytes that had not begun, and the one leaving at the break-on.
    out << "cut-bytes least=" << std::max(0, 256 - most_left) << " most=129\n";
    // The bytes that had not begun go on leaving under the held break: the next frame's.
    std::this_thread::sleep_for(milliseconds(160));
    ok = ok && chip.set_break(false);
    std::this_thread::sleep_for(milliseconds(5));

    // A modem-status request right after a write finds the buffer and the transmitter busy;
    // once the bytes have left, both empty.
    unsigned char busy[2] = {}, idle[2] = {};
    ok = ok && chip.write(64) && chip.modem_status(busy);
    std::this_thread::sleep_for(milliseconds(80));
    ok = ok && chip.modem_status(idle);
    out << "status-after-write thre=" << !!(busy[1] & holding_register_empty)
        << " temt=" << !!(busy[1] & transmitter_empty)
        << "\nstatus-after-leaving thre=" << !!(idle[1] & holding_register_empty)
        << " temt=" << !!(idle[1] & transmitter_empty) << "\n";

    // 64 bytes written during a break held 80 ms after them: all of them leave under it.
    ok = ok && chip.set_break(true) && chip.write(64);
    std::this_thread::sleep_for(milliseconds(80));
    ok = ok && chip.set_break(false);
    out << "under-break-bytes written=64\n";
    return ok && make_one_byte_faults(chip, out);
}

// RTS/CTS flow control while the chip's CTS is off: the chip takes packets until its buffer is
// full and then no more, so a write of more than that does not end; and it sends none of them.
bool write_while_held(UsbfsHandle &chip, std::ofstream &out) {
    if (!chip.request(2, 0, rts_cts_flow)) return false;
    const bool timed_out = chip.write_within(256, 500) < 0 && errno == ETIMEDOUT;
    unsigned char status[2] = {};
    if (!chip.modem_status(status)) return false;
    out << "write-of-256 timed-out=" << timed_out << "\nstatus cts=" << !!(status[0] & clear_to_send)
        << " thre=" << !!(status[1] & holding_register_empty) << " temt=" << !!(status[1] & transmitter_empty) << "\n";
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "faults" && mode != "held") {
        std::fprintf(stderr, "usage: careless_driver faults|held OUTPUT\n");
        return 2;
    }
    const std::string node = find_chip();
    const int fd = node.empty() ? -1 : open(node.c_str(), O_RDWR | O_CLOEXEC);
    usbdevfs_disconnect_claim claim{0, 0, ""};  // whichever driver has interface 0, ftdi_sio
    if (fd < 0 || ioctl(fd, USBDEVFS_DISCONNECT_CLAIM, &claim) != 0)
        return UsbfsHandle::fail("taking the chip at " + node), 1;
    UsbfsHandle chip(fd);
    std::ofstream out(argv[2]);

    // The line set up, and a frame begun by a break of 1 ms.
    bool ok = chip.request(0, 0) && chip.request(3, divisor_10000) && chip.request(4, eight_none_two) &&
              chip.request(2, 0) && chip.set_break(true);
    std::this_thread::sleep_for(milliseconds(1));
    ok = ok && chip.set_break(false);
    ok = ok && (mode == "faults" ? make_faults(chip, out) : write_while_held(chip, out));
    out << (ok ? "done\n" : "failed\n");
    close(fd);
    return ok ? 0 : 1;
}
