// dmxtest's transmit loop on our Linux driver, for bench/linux_instructions.sh: FRAMES passes of
// break on, break off and a write of a 513-byte frame, as the tool makes them, on a
// pseudo-terminal that a fake sysfs tree shows as an FTDI interface, set up as the tool sets it
// up (250000 baud, 8N2). A thread reads the frames away as they come; the close ends it.
//   linux_loop FRAMES
#include "device/dmx512_format.h"
#include "driver/ftd2xx.h"
#include "tests/driver/linux/pty_interface.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *description = "Bench Interface";

bool set_up_dmx512(FT_HANDLE handle) {
    FTDCB record{};
    if (!FT_W32_GetCommState(handle, &record)) return false;
    apply_dmx512_format(record);
    return FT_W32_SetCommState(handle, &record) && FT_W32_PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool pass(FT_HANDLE handle, std::vector<std::uint8_t> &frame) {
    DWORD written = 0;
    return FT_W32_SetCommBreak(handle) && FT_W32_ClearCommBreak(handle) &&
           FT_W32_WriteFile(handle, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr) &&
           written == frame.size();
}

}  // namespace

int main(int argc, char *argv[]) {
    const unsigned long frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    FakeSysfs tree;
    Pty pty;
    add_pty_interface(tree, pty, description);
    use_tree(tree);
    FT_HANDLE handle = open_interface(description);
    if (handle == INVALID_HANDLE_VALUE || !set_up_dmx512(handle)) {
        std::fprintf(stderr, "linux_loop: cannot open and set up the pseudo-terminal's interface\n");
        return 1;
    }
    // Reads until the close leaves the master side nothing more to read.
    std::thread reader([master = pty.master] {
        std::uint8_t chunk[4096];
        while (read(master, chunk, sizeof chunk) > 0) {
        }
    });
    std::vector<std::uint8_t> frame(513, 255);
    frame[0] = 0;
    unsigned long sent = 0;
    while (sent < frames && pass(handle, frame)) ++sent;
    FT_W32_CloseHandle(handle);
    reader.join();
    if (sent < frames) {
        std::fprintf(stderr, "linux_loop: pass %lu failed\n", sent + 1);
        return 1;
    }
    return 0;
}
