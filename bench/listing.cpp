// The time the Linux driver takes to list forged ttys as dmxtest lists them: the count, each
// description in turn, and device 0's once more. Every tty is an FTDI interface on a chip of its
// own in a fake sysfs tree, so that each one is examined in full.
//   listing_bench [TTYS]   (2000 by default)
#include "driver/ftd2xx.h"
#include "driver/linux/roots.h"
#include "tests/driver/linux/fake_sysfs.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool describe(DWORD index, char *buffer) {
    return FT_ListDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)), buffer,
                          FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION) == FT_OK;
}

}  // namespace

int main(int argc, char *argv[]) {
    const unsigned ttys = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 2000;
    FakeSysfs tree;
    for (unsigned i = 0; i < ttys; ++i) {
        const std::string number = std::to_string(i);
        tree.add_usb_serial("ttyUSB" + number, FakeSysfs::ChipEntry("Interface " + number).numbered("188:" + number));
    }
    ftd2xx_linux::set_roots({tree.sysfs(), tree.dev(), tree.lock_folders()});

    const Clock::time_point start = Clock::now();
    DWORD count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK || count != ttys) {
        std::fprintf(stderr, "listing_bench: the count found %u interfaces, not %u\n", static_cast<unsigned>(count),
                     ttys);
        return 1;
    }
    const double counted = seconds_since(start);
    char buffer[64];
    for (DWORD index = 0; index < count; ++index) {
        if (!describe(index, buffer)) {
            std::fprintf(stderr, "listing_bench: no description for index %u\n", static_cast<unsigned>(index));
            return 1;
        }
    }
    if (!describe(0, buffer)) return 1;
    const double listed = seconds_since(start);
    std::printf("%u forged ttys listed in %.3f s: the count %.3f s, the %u description queries %.3f s\n", ttys, listed,
                counted, ttys + 1, listed - counted);
    return 0;
}
