// The bulk OUT endpoint, read one packet at a time by a thread of its own: the next packet is
// asked for only once the buffer has room for all of it, and until then the host's transfer waits,
// as the chip NAKs it. A blocking read is woken by the transfer's completion itself, whereas an
// asynchronous one is handed over later through a work queue; and the thread runs at a real-time
// priority above endpoint 0's, so that a packet the bus delivered before a control request is in
// the buffer when the request is answered.
#pragma once

#include "tests/ftdi_chip_model/chip.h"

#include <condition_variable>
#include <mutex>

namespace ftdi_chip_model {

class BulkOut {
public:
    BulkOut(int endpoint, Chip &chip) : endpoint_(endpoint), chip_(chip) {}

    // The reader's thread: serves the endpoint until it fails other than by being disabled.
    void serve();

    // Endpoint 0's thread tells each enable and disable of the function.
    void enable(bool enabled);

private:
    void wait_for_enable_after(unsigned enables);

    int endpoint_;
    Chip &chip_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool enabled_ = false;
    unsigned enables_ = 0;
};

}  // namespace ftdi_chip_model
