/*
 * Decodes the bytes of a command-line argument, both to look at the characters it begins with and
 * to show it in messages. On Windows the bytes pass from the ANSI code page through UTF-16;
 * elsewhere they are read as UTF-8 and copied unchanged.
 */
#include "app/argument_characters.h"

#if defined(_WIN32)
#include <windows.h>

#include <iterator>
#else
#include "driver/common/text.h"

#include <cstdint>
#endif

#if defined(_WIN32)
// Each character of an ANSI code page takes at most two bytes.
std::u32string leading_characters(std::string_view argument, std::size_t count) {
    // For a count of 2 this takes at most 4 bytes, enough for two double-byte characters; four
    // single-byte ones also fit, so the loop below stops at count.
    const std::string_view start = argument.substr(0, 2 * count);
    wchar_t wide[16];
    const int length = start.empty() ? 0
                                     : MultiByteToWideChar(CP_ACP, 0, start.data(), static_cast<int>(start.size()),
                                                           wide, static_cast<int>(std::size(wide)));
    std::u32string characters;
    for (int i = 0; i < length && characters.size() < count; ++i) characters += static_cast<char32_t>(wide[i]);
    return characters;
}

std::string argument_in_utf8(std::string_view argument) {
    if (argument.empty()) return {};
    const int size = static_cast<int>(argument.size());
    // The call without a buffer only measures; the next one fills. As the size is given, no
    // terminator is counted.
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, argument.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, argument.data(), size, wide.data(), static_cast<int>(wide.size()));
    const int wide_size = static_cast<int>(wide.size());
    std::string utf8(static_cast<std::size_t>(
                         WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                        nullptr);
    return utf8;
}
#else
std::u32string leading_characters(std::string_view argument, std::size_t count) {
    std::u32string characters;
    std::uint32_t code_point = 0;
    while (characters.size() < count) {
        const std::size_t length = ftd2xx_common::character_at(argument, code_point);
        // Without this break, a length of 0 would remove nothing and repeat the character until
        // count was reached.
        if (length == 0) break;
        characters += static_cast<char32_t>(code_point);
        argument.remove_prefix(length);
    }
    return characters;
}

std::string argument_in_utf8(std::string_view argument) { return std::string(argument); }
#endif
