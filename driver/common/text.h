// Text that comes from outside, a USB device's strings or the environment, made safe to print:
// it reaches a terminal, where a control byte would be a command. One rule for the tool and for
// the driver libraries, whatever library gave the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ftd2xx_common {

// What stands in for a control byte or a byte that is not valid UTF-8, as ls shows them.
constexpr char stand_in = '?';

// The text with each control character (C0, DEL, C1) and each byte of invalid UTF-8 (overlong,
// surrogate, beyond U+10FFFF, cut short) replaced by the stand-in: valid UTF-8, nothing to obey.
std::string printable(std::string_view text);

// The length of the valid UTF-8 sequence at the start of text, with its code point; 0 when there
// is none.
std::size_t character_at(std::string_view text, std::uint32_t &code_point);

// Valid UTF-8 cut to at most limit bytes, never inside a character.
std::string cut_at_character(std::string text, std::size_t limit);

}  // namespace ftd2xx_common
