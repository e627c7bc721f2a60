// Times control transfers to the chip from user space, as a driver over ftdi_sio makes them:
// TIOCMGET (a modem-status request) and TIOCCBRK (a data-format request), ROUNDS of each in
// turn on the tty given. Prints each's least, median, mean and most time in microseconds.
//   control_timing TTY ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

}  // namespace

int main(int argc, char *argv[]) {
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 0;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: control_timing TTY ROUNDS\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "control_timing: opening %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::vector<double> modem_status, break_off;
    for (int i = 0; i < rounds; ++i) {
        int lines = 0;
        modem_status.push_back(timed([&] { return ioctl(fd, TIOCMGET, &lines) == 0; }));
        break_off.push_back(timed([&] { return ioctl(fd, TIOCCBRK) == 0; }));
        if (modem_status.back() < 0 || break_off.back() < 0) {
            std::fprintf(stderr, "control_timing: %s\n", std::strerror(errno));
            return 1;
        }
    }
    print_spread("tiocmget-us", modem_status);
    print_spread("tioccbrk-us", break_off);
    close(fd);
    return 0;
}
