#include "driver/linux/break_timing.h"

#include <algorithm>

namespace ftd2xx_linux {

std::chrono::nanoseconds byte_time_of(const TtyMode &mode) {
    const unsigned bits = 1 + mode.data_bits + (mode.parity == Parity::none ? 0 : 1) + (mode.two_stop_bits ? 2 : 1);
    return std::chrono::nanoseconds(1'000'000'000ull * bits / std::max<std::uint32_t>(mode.bit_rate, 1));
}

// A write while the last is still leaving queues behind it.
void BreakTiming::wrote(Clock::time_point at, std::size_t bytes, std::chrono::nanoseconds byte_time) {
    const Clock::time_point start = wire_end_ ? std::max(at, *wire_end_) : at;
    wire_end_ = start + std::chrono::duration_cast<Clock::duration>(byte_time * static_cast<long long>(bytes));
}

std::optional<BreakTiming::Clock::time_point> BreakTiming::break_due() const {
    if (!wire_end_) return std::nullopt;
    return *wire_end_ + margin_;
}

// A break-on that waits takes a jiffy more than usual; half a jiffy tells the two apart through
// the bus's own jitter. Only break-ons that did not wait make up the usual time.
bool BreakTiming::break_took(Clock::duration took) {
    if (!wire_end_) return false;
    wire_end_.reset();
    if (!usual_) usual_ = took;
    if (took > *usual_ + jiffy_ / 2) {
        margin_ = std::min(margin_ + growth, largest_margin);
        return true;
    }
    margin_ = std::max(margin_ - shrinkage, Clock::duration::zero());
    *usual_ += (took - *usual_) / 8;
    return false;
}

}  // namespace ftd2xx_linux
