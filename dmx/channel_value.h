#pragma once

#include <cstdint>

constexpr std::uint8_t default_channel_value = 255;

// The value of all 512 slots: 255 without an argument, else the first argument read as a decimal
// integer (leading white space, one optional sign, digits up to the first other character) and
// reduced modulo 256, however long its digit string.
std::uint8_t channel_value_from(int argc, char *argv[]);
std::uint8_t parse_channel_value(const char *text);
