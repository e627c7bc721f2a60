// The bulk OUT endpoint, read asynchronously. A packet is asked for only when the buffer has room
// for all of it; until then the host waits. FunctionFS hands a read's data over later than the
// bus delivered it, through a work queue, so a request that came after the packet may be seen
// first: before each request the read is called back, and what it had got is taken, as the chip
// holds a packet from the moment the bus delivered it.
#pragma once

#include "tests/ftdi_chip_model/chip.h"

#include <linux/aio_abi.h>
#include <mutex>
#include <optional>
#include <vector>

namespace ftdi_chip_model {

class BulkOut {
public:
    BulkOut(int endpoint, Chip &chip);
    ~BulkOut();
    BulkOut(const BulkOut &) = delete;
    BulkOut &operator=(const BulkOut &) = delete;

    // Signalled when a read has completed.
    int completion_fd() const { return completion_fd_; }

    // Endpoints exist only while the host has the function configured.
    void enable(bool enabled, LineTime now);

    // Takes what has arrived and asks for the next packet when there is room; returns the moment
    // to look again when there is no room yet.
    std::optional<LineTime> take_arrived(LineTime now);

    // Takes whatever the bus has delivered, also when FunctionFS has not handed it over yet.
    void settle(LineTime now);

private:
    bool submit();

    int endpoint_;
    Chip &chip_;
    std::mutex lock_;
    aio_context_t context_ = 0;
    int completion_fd_ = -1;
    iocb request_{};
    std::vector<std::uint8_t> packet_;
    bool pending_ = false, enabled_ = false;
};

}  // namespace ftdi_chip_model
