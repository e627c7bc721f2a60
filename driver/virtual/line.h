// The interface's serial output line: how long bytes take at the line format last set.
#pragma once

#include "driver/ftd2xx.h"

#include <chrono>

namespace virtual_interface {

class Line {
public:
    Line(const FTDCB &settings, bool paced);
    void set_format(const FTDCB &settings);
    // Returns once the bytes are on the line, as a real driver's write does.
    void send(DWORD byte_count);
    std::chrono::nanoseconds byte_time() const { return byte_time_; }

private:
    std::chrono::nanoseconds byte_time_{};
    bool paced_;
};

}  // namespace virtual_interface
