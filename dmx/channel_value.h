#pragma once

#include <cstdint>

constexpr std::uint8_t default_channel_value = 255;

// The channel value as the command line gives it: a decimal integer (leading white space, one
// optional sign, digits up to the first other character) reduced modulo 256, however long its
// digit string.
std::uint8_t parse_channel_value(const char *text);
