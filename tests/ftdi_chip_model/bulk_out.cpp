#include "tests/ftdi_chip_model/bulk_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace ftdi_chip_model {

// Before the function is first enabled a read waits in FunctionFS. A read while the endpoint is
// being disabled fails with ESHUTDOWN at once, and would again and again: the reader then waits
// for the next enable.
void BulkOut::serve() {
    std::vector<std::uint8_t> packet(chip_.type().packet_size);
    for (;;) {
        chip_.wait_for_room();
        unsigned enables;
        {
            std::lock_guard<std::mutex> held(lock_);
            enables = enables_;
        }
        const ssize_t got = read(endpoint_, packet.data(), packet.size());
        if (got > 0) chip_.take(packet.data(), static_cast<std::size_t>(got), model_now());
        if (got < 0 && errno == ESHUTDOWN) wait_for_enable_after(enables);
        if (got < 0 && errno != EINTR && errno != ESHUTDOWN) {
            std::fprintf(stderr, "ftdi_chip_model: reading the bulk OUT endpoint: %s\n", std::strerror(errno));
            return;
        }
    }
}

void BulkOut::enable(bool enabled) {
    {
        std::lock_guard<std::mutex> held(lock_);
        enabled_ = enabled;
        enables_ += enabled;
    }
    changed_.notify_all();
}

void BulkOut::wait_for_enable_after(unsigned enables) {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [&] { return enabled_ && enables_ != enables; });
}

}  // namespace ftdi_chip_model
