// DMX512-A's figures, in one place for the tool, both driver libraries and their tests: a change
// of timing is made here, and a test pins each figure to the standard's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace dmx512 {

// The line format: 250000 baud, 8 data bits, no parity, 2 stop bits.
constexpr std::uint32_t bit_rate = 250000;
constexpr unsigned data_bits = 8;
constexpr unsigned stop_bits = 2;
constexpr unsigned bits_per_byte = 1 + data_bits + stop_bits;
constexpr std::chrono::microseconds bit_time{1'000'000 / bit_rate};
constexpr std::chrono::microseconds byte_time = bits_per_byte * bit_time;

// A frame: the start code, then up to 512 slots, one a channel.
constexpr std::size_t most_slots = 512;
constexpr std::size_t largest_frame = 1 + most_slots;
constexpr std::uint8_t null_start_code = 0;

// What a transmitter holds at least: the break, the mark after it, and the time from one break to
// the next, however short the frame.
constexpr std::chrono::microseconds least_break{92};
constexpr std::chrono::microseconds least_mark_after_break{12};
constexpr std::chrono::microseconds least_break_to_break{1204};

// The shortest break and mark after break a receiver accepts.
constexpr std::chrono::microseconds receiver_least_break{88};
constexpr std::chrono::microseconds receiver_least_mark_after_break{8};

// The shortest a frame of `slots` slots can take from its break to the next, behind a break and a
// mark after it of the lengths given.
constexpr std::chrono::microseconds least_period(std::chrono::microseconds break_length,
                                                 std::chrono::microseconds mark_after_break, std::size_t slots) {
    const std::chrono::microseconds on_line =
        break_length + mark_after_break + static_cast<long>(1 + slots) * byte_time;
    return on_line > least_break_to_break ? on_line : least_break_to_break;
}

}  // namespace dmx512
