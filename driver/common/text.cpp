/*
 * Decodes UTF-8 strictly and uses that to make text fit for display. character_at() reads one
 * character and returns its byte length, or 0 for empty or malformed input; printable() walks a
 * string with it, replacing what it will not show. cut_at_character() shortens without decoding,
 * looking only at continuation bytes.
 */
#include "driver/common/text.h"

#include <cstdint>

namespace ftd2xx_common {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

}  // namespace

std::size_t character_at(std::string_view text, std::uint32_t &code_point) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length;
    std::uint32_t minimum;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2, minimum = 0x80, code_point = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, minimum = 0x800, code_point = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, minimum = 0x10000, code_point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!is_continuation(byte)) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 41 = 233.
        code_point = code_point << 6 | (byte & 0x3f);
    }
    const bool surrogate = code_point >= 0xd800 && code_point <= 0xdfff;
    // Refuses overlong forms: C0 80 decodes to 0, below the two-byte minimum of 0x80.
    if (code_point < minimum || surrogate || code_point > 0x10ffff) return 0;
    return length;
}

namespace {

bool is_control(std::uint32_t code_point) { return code_point < 0x20 || (code_point >= 0x7f && code_point < 0xa0); }

}  // namespace

std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t code_point = 0;
        std::size_t length = character_at(text, code_point);
        // Length 0 means a bad byte here, since the loop never passes empty text.
        if (length == 0 || is_control(code_point)) {
            shown += stand_in;
            length = length ? length : 1;  // a control character is one stand-in, a bad byte each one
        } else {
            shown.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return shown;
}

std::string cut_at_character(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Steps back to a character's first byte: C3 A9 cut at 1 leaves an empty string.
    std::size_t end = limit;
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
    text.resize(end);
    return text;
}

}  // namespace ftd2xx_common
