// Numbers read from text that anyone may have written: the whole text is the number, in the base
// given, with no sign, blank or prefix, and it fits the type; read alike on every platform.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

template <typename Number>
std::optional<Number> whole_number(std::string_view text, int base = 10) {
    Number value{};
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}
