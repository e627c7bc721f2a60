#include "dmx/channel_value.h"

namespace {

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::uint8_t parse_channel_value(const char *text) {
    while (is_white_space(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    // Reducing at each digit gives the low 8 bits of the whole number, which may be any length.
    unsigned value = 0;
    for (; is_digit(*text); ++text) value = (value * 10 + static_cast<unsigned>(*text - '0')) % 256;
    return static_cast<std::uint8_t>(negative ? (256 - value) % 256 : value);
}
