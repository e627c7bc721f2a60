#include "driver/virtual/line.h"

#include <thread>

namespace virtual_interface {
namespace {

constexpr BYTE one_and_a_half_stop_bits = 1;
constexpr BYTE two_stop_bits = 2;

// Start bit, data bits, parity bit and stop bits, in half bits so that 1.5 stop bits count exactly.
unsigned half_bits_per_byte(const FTDCB &settings) {
    unsigned stop = settings.StopBits == two_stop_bits ? 4 : settings.StopBits == one_and_a_half_stop_bits ? 3 : 2;
    unsigned parity = settings.Parity == NOPARITY ? 0 : 2;
    return 2 + 2u * settings.ByteSize + parity + stop;
}

}  // namespace

Line::Line(const FTDCB &settings, bool paced) : paced_(paced) { set_format(settings); }

void Line::set_format(const FTDCB &settings) {
    if (settings.BaudRate == 0) return;
    byte_time_ = std::chrono::nanoseconds(500'000'000ull * half_bits_per_byte(settings) / settings.BaudRate);
}

void Line::send(DWORD byte_count) {
    if (paced_) std::this_thread::sleep_for(byte_time_ * byte_count);
}

}  // namespace virtual_interface
