// What both driver libraries take from a caller, so that whichever stands behind the tool answers
// a call alike.
#pragma once

#include "driver/ftd2xx.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace ftd2xx_common {

// FT_ListDevices asks either how many interfaces there are, or for the description or the serial
// number of one by its index; any other listing is refused.
template <typename Count, typename Describe, typename Number, typename Refuse>
FT_STATUS answer_list_devices(PVOID first, PVOID second, DWORD flags, Count count, Describe describe,
                              Number serial_number, Refuse refuse) {
    if (flags == FT_LIST_NUMBER_ONLY) return count(static_cast<DWORD *>(first), second);
    if (flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION))
        return describe(reinterpret_cast<std::uintptr_t>(first), static_cast<char *>(second));
    if (flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER))
        return serial_number(reinterpret_cast<std::uintptr_t>(first), static_cast<char *>(second));
    refuse();
    return FT_INVALID_PARAMETER;
}

// What FT_W32_CreateFile's name is: an interface's description or its serial number.
enum class OpenBy { description, serial_number };

// An open by description or by serial number, for reading and writing, not shared, of an existing
// interface, without overlapped operations: anything else is not guessed at.
inline std::optional<OpenBy> supported_open(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                                            DWORD create, DWORD attributes_and_flags, HANDLE template_file) {
    if (!name || access != (GENERIC_READ | GENERIC_WRITE) || share_mode != 0 || security || create != OPEN_EXISTING ||
        template_file)
        return std::nullopt;
    if (attributes_and_flags == (FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION)) return OpenBy::description;
    if (attributes_and_flags == (FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_SERIAL_NUMBER)) return OpenBy::serial_number;
    return std::nullopt;
}

// The escape functions of the documented interface: the RTS and DTR lines and the break.
inline bool is_escape_function(DWORD function) {
    switch (function) {
    case SETRTS:
    case CLRRTS:
    case SETDTR:
    case CLRDTR:
    case SETBREAK:
    case CLRBREAK: return true;
    default: return false;
    }
}

// Any combination of the four purge flags, none included.
inline bool is_purge_mask(DWORD mask) {
    return (mask & ~DWORD{PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR}) == 0;
}

// The longest description and the longest serial number: each and its terminating NUL fill the
// caller's buffer.
constexpr std::size_t description_limit = FT_DESCRIPTION_SIZE - 1;
constexpr std::size_t serial_number_limit = FT_SERIAL_NUMBER_SIZE - 1;

// The text cut to fit a buffer of `size` bytes with its NUL.
inline void copy_cut(const std::string &text, char *buffer, std::size_t size) {
    const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace ftd2xx_common
