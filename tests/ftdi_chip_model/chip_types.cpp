#include "tests/ftdi_chip_model/chip_types.h"

#include <cstdio>

namespace ftdi_chip_model {
namespace {

constexpr std::uint16_t ftdi = 0x0403;
constexpr double mhz = 1e6;

// Eighths of the divisor's fraction, by the 3-bit code the host sends.
constexpr unsigned eighths_of_code[8] = {0, 4, 2, 1, 3, 5, 6, 7};

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

}  // namespace

const std::vector<ChipType> &chip_types() {
    static const std::vector<ChipType> types = {
        // name, vendor, product, bcdDevice, product string, clocks, fraction bit, packet, buffer, high speed
        {"FT232R", ftdi, 0x6001, 0x0600, "FT232R USB UART", 3 * mhz, 0, 0, 64, 128, false},
        {"FT232H", ftdi, 0x6014, 0x0900, "Single RS232-HS", 3 * mhz, 12 * mhz, 8, 512, 1024, true},
    };
    return types;
}

const ChipType *chip_type_named(const std::string &name) {
    for (const ChipType &type : chip_types())
        if (name == type.name) return &type;
    return nullptr;
}

std::string chip_names(const std::string &between) {
    std::string names;
    for (const ChipType &type : chip_types()) names += (names.empty() ? "" : between) + type.name;
    return names;
}

std::string describe(const ChipType &chip) {
    return "name=" + chip.name + "\nvendor=" + hex(chip.vendor_id) + "\nproduct-id=" + hex(chip.product_id) +
           "\nbcd-device=" + hex(chip.bcd_device) + "\nproduct=" + chip.product +
           "\nbaud-clock=" + std::to_string(static_cast<long>(chip.baud_clock)) +
           "\nfast-baud-clock=" + std::to_string(static_cast<long>(chip.fast_baud_clock)) +
           "\nfraction-index-bit=" + std::to_string(chip.fraction_index_bit) +
           "\npacket=" + std::to_string(chip.packet_size) + "\nbuffer=" + std::to_string(chip.transmit_buffer) +
           "\nspeed=" + (chip.high_speed ? "high" : "full") + "\n";
}

// The divisor is an integer part of 14 bits and a fraction in eighths whose code spans bits 14
// and 15 of the value and one bit of the index; the divisors 0 and 1 stand for 1 and 1.5.
double bit_rate_of_divisor(const ChipType &chip, std::uint16_t value, std::uint16_t index) {
    const unsigned high_bit = (index >> chip.fraction_index_bit) & 1;
    const unsigned code = (value >> 14) | high_bit << 2;
    const unsigned integer = value & 0x3fff;
    double divisor = integer + eighths_of_code[code] / 8.0;
    if (integer == 0 && code == 0) divisor = 1;
    if (integer == 1 && code == 0) divisor = 1.5;
    const bool fast = chip.fast_baud_clock > 0 && (index >> 9) & 1;
    return (fast ? chip.fast_baud_clock : chip.baud_clock) / divisor;
}

}  // namespace ftdi_chip_model
