// What both driver libraries take from a caller, so that whichever stands behind the tool answers
// a call alike.
#pragma once

#include "driver/ftd2xx.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace ftd2xx_common {

// FT_ListDevices asks either how many interfaces there are, or for the description of one by its
// index; any other listing is refused.
template <typename Count, typename Describe, typename Refuse>
FT_STATUS answer_list_devices(PVOID first, PVOID second, DWORD flags, Count count, Describe describe, Refuse refuse) {
    if (flags == FT_LIST_NUMBER_ONLY) return count(static_cast<DWORD *>(first), second);
    if (flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION))
        return describe(reinterpret_cast<std::uintptr_t>(first), static_cast<char *>(second));
    refuse();
    return FT_INVALID_PARAMETER;
}

// An open by description, for reading and writing, not shared, of an existing interface, without
// overlapped operations: anything else is not guessed at.
inline bool is_supported_open(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security, DWORD create,
                              DWORD attributes_and_flags, HANDLE template_file) {
    return name && access == (GENERIC_READ | GENERIC_WRITE) && share_mode == 0 && !security &&
           create == OPEN_EXISTING && attributes_and_flags == (FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION) &&
           !template_file;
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

// The longest description: it and its terminating NUL fill the caller's buffer.
constexpr std::size_t description_limit = FT_DESCRIPTION_SIZE - 1;

// The caller's buffer holds FT_DESCRIPTION_SIZE bytes: a longer description is cut to fit its NUL.
inline void copy_description(const std::string &description, char *buffer) {
    const std::size_t length = description.size() < description_limit ? description.size() : description_limit;
    std::memcpy(buffer, description.data(), length);
    buffer[length] = '\0';
}

}  // namespace ftd2xx_common
