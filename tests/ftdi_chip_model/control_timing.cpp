// Times control transfers to the chip from user space, as a driver over ftdi_sio makes them:
// TIOCMGET (a modem-status request) and TIOCCBRK (a data-format request), ROUNDS of each in
// turn on the tty given. With usbfs and the chip's device node, the same without ftdi_sio or the
// tty: ROUNDS modem-status requests straight to the chip, then, with the chip's interface taken
// from ftdi_sio and its line set to 250000 baud 8N2, ROUNDS bulk writes of a frame's 513 bytes,
// so that what the host controller costs shows apart from the serial driver. Prints each's
// least, median, mean and most time in microseconds.
//   control_timing TTY ROUNDS
//   control_timing usbfs DEVICE_NODE ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <numeric>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The time one call takes, in microseconds; negative when it failed.
template <typename Call>
double timed(Call call) {
    const auto begun = Clock::now();
    const bool done = call();
    return done ? std::chrono::duration<double, std::micro>(Clock::now() - begun).count() : -1;
}

void print_spread(const char *name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
    std::printf("%s count=%zu min=%.1f median=%.1f mean=%.1f max=%.1f\n", name, times.size(), times.front(),
                times[times.size() / 2], mean, times.back());
}

int fail(const char *what) {
    std::fprintf(stderr, "control_timing: %s: %s\n", what, std::strerror(errno));
    return 1;
}

int time_usbfs(int fd, int rounds) {
    constexpr unsigned timeout_ms = 2000;
    std::vector<double> modem_status, frame_bytes;
    for (int i = 0; i < rounds; ++i) {
        unsigned char status[2];
        usbdevfs_ctrltransfer transfer{0xc0, 5, 0, 0, 2, timeout_ms, status};
        modem_status.push_back(timed([&] { return ioctl(fd, USBDEVFS_CONTROL, &transfer) == 2; }));
        if (modem_status.back() < 0) return fail("modem status");
    }
    // Divisor 12 of the 3 MHz clock, 8 data bits, no parity, 2 stop bits.
    usbdevfs_ctrltransfer baud{0x40, 3, 12, 0, 0, timeout_ms, nullptr};
    usbdevfs_ctrltransfer format{0x40, 4, 8 | 2 << 11, 0, 0, timeout_ms, nullptr};
    usbdevfs_disconnect_claim claim{0, 0, ""};
    if (ioctl(fd, USBDEVFS_DISCONNECT_CLAIM, &claim) != 0 || ioctl(fd, USBDEVFS_CONTROL, &baud) < 0 ||
        ioctl(fd, USBDEVFS_CONTROL, &format) < 0)
        return fail("taking the chip and setting its line");
    std::vector<unsigned char> frame(513, 0x80);
    for (int i = 0; i < rounds; ++i) {
        usbdevfs_bulktransfer transfer{0x02, static_cast<unsigned>(frame.size()), timeout_ms, frame.data()};
        frame_bytes.push_back(timed([&] { return ioctl(fd, USBDEVFS_BULK, &transfer) == 513; }));
        if (frame_bytes.back() < 0) return fail("bulk write");
    }
    print_spread("usbfs-modem-status-us", modem_status);
    print_spread("usbfs-513-bytes-us", frame_bytes);
    return 0;
}

int time_tty(int fd, int rounds) {
    std::vector<double> modem_status, break_off;
    for (int i = 0; i < rounds; ++i) {
        int lines = 0;
        modem_status.push_back(timed([&] { return ioctl(fd, TIOCMGET, &lines) == 0; }));
        break_off.push_back(timed([&] { return ioctl(fd, TIOCCBRK) == 0; }));
        if (modem_status.back() < 0 || break_off.back() < 0) return fail("tty");
    }
    print_spread("tiocmget-us", modem_status);
    print_spread("tioccbrk-us", break_off);
    return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    const bool usbfs = argc == 4 && std::strcmp(argv[1], "usbfs") == 0;
    const int rounds = argc == 3 || usbfs ? std::atoi(argv[argc - 1]) : 0;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: control_timing TTY ROUNDS | control_timing usbfs DEVICE_NODE ROUNDS\n");
        return 2;
    }
    const char *node = argv[argc - 2];
    const int fd = open(node, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(node);
    const int status = usbfs ? time_usbfs(fd, rounds) : time_tty(fd, rounds);
    close(fd);
    return status;
}
