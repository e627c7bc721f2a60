// The Windows console: its own input buffer, whatever standard input is.
#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace {

HANDLE console_input = nullptr;            // opened at the first key test; INVALID_HANDLE_VALUE if that failed
std::vector<INPUT_RECORD> waiting_events;  // made with the handle, console_events_looked_at long
bool keys_taken = false;                   // a live run's: its end discards the keys left unread

// The keys whose press gives a two-byte code led by 0 or 0xE0 in the PC convention.
bool has_extended_code(WORD key) {
    switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE: return true;
    default: return key >= VK_F1 && key <= VK_F12;
    }
}

// Modifier and lock keys alone yield no character and have no extended code.
bool is_key_press(const INPUT_RECORD &event) {
    if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) return false;
    const KEY_EVENT_RECORD &key = event.Event.KeyEvent;
    return key.uChar.UnicodeChar != 0 || has_extended_code(key.wVirtualKeyCode);
}

// The console gives the arrow and page keys by their virtual key codes, the letters by the
// characters they type, so that a keyboard's layout decides where q, 0 and f are.
LiveKey live_key(const INPUT_RECORD &event) {
    if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) return LiveKey::none;
    const KEY_EVENT_RECORD &key = event.Event.KeyEvent;
    switch (key.wVirtualKeyCode) {
    case VK_ESCAPE: return LiveKey::stop;
    case VK_RIGHT: return LiveKey::next;
    case VK_LEFT: return LiveKey::previous;
    case VK_SPACE: return LiveKey::hold;
    case VK_UP: return LiveKey::up;
    case VK_DOWN: return LiveKey::down;
    case VK_PRIOR: return LiveKey::up_ten;
    case VK_NEXT: return LiveKey::down_ten;
    default: break;
    }
    switch (key.uChar.UnicodeChar) {
    case L'q':
    case L'Q': return LiveKey::stop;
    case L'0': return LiveKey::zero;
    case L'f':
    case L'F': return LiveKey::full;
    default: return LiveKey::none;
    }
}

HANDLE open_console_input() {
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input != INVALID_HANDLE_VALUE) waiting_events.resize(console_events_looked_at);
    return input;
}

// Opens the console's input at the first call.
bool console_input_open() {
    if (!console_input) console_input = open_console_input();
    return console_input != INVALID_HANDLE_VALUE;
}

// Standard output when it is the console itself; null when it is a file, a pipe or another
// device (the null device is a character device too).
HANDLE console_output() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(output, &mode) ? output : nullptr;
}

}  // namespace

// Nothing to do: a handle the driver opens never becomes a missing standard handle, as a new
// descriptor becomes a closed one on POSIX systems, and the C runtime keeps descriptors 0 to 2
// for the standard streams whether their handles exist or not.
bool open_closed_standard_streams() { return true; }

// The system's own reason where it gave one: the C runtime's error numbers name few of its
// errors (a pipe whose reader has gone is "Invalid argument" there).
void describe_last_failure(char *text, std::size_t size) {
    const DWORD error = GetLastError();
    DWORD length = error == 0 ? 0
                              : FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                               error, 0, text, static_cast<DWORD>(size), nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    if (length > 0)
        text[length] = '\0';
    else
        std::snprintf(text, size, "%s", std::strerror(errno));
}

bool standard_output_is_character_device() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }

// The letters kept from one message to the next, so that a run's progress lines allocate
// nothing. UTF-8 never takes fewer bytes than UTF-16 takes units.
bool written_as_letters(std::string_view message) {
    static const HANDLE console = console_output();
    static std::wstring letters;
    if (!console || message.empty()) return false;
    letters.resize(message.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), letters.data(),
                                           static_cast<int>(letters.size()));
    DWORD written = 0;
    return length > 0 && WriteConsoleW(console, letters.data(), static_cast<DWORD>(length), &written, nullptr);
}

// Looks at the waiting events without reading them, so the key press is still there afterwards.
bool console_key_waiting() {
    if (!console_input_open()) return false;
    // The input handle is signalled while any event waits. Asking it first also makes wine's
    // console start taking key presses from its terminal, which a peek alone never does.
    if (WaitForSingleObject(console_input, 0) != WAIT_OBJECT_0) return false;
    DWORD seen = 0;
    if (!PeekConsoleInputW(console_input, waiting_events.data(), console_events_looked_at, &seen)) return false;
    for (DWORD i = 0; i < seen; ++i)
        if (is_key_press(waiting_events[i])) return true;
    return false;
}

bool console_takes_keys() {
    keys_taken = console_input_open();
    return keys_taken;
}

// Reads only as many events as are waiting, so that the read never waits for one.
LiveKey console_take_key() {
    if (!console_input_open()) return LiveKey::none;
    LiveKey first = LiveKey::none;
    DWORD waiting = 0, taken = 0;
    // As in the key test, asking the handle first makes wine's console take the terminal's keys.
    while (WaitForSingleObject(console_input, 0) == WAIT_OBJECT_0 &&
           GetNumberOfConsoleInputEvents(console_input, &waiting) && waiting > 0 &&
           ReadConsoleInputW(console_input, waiting_events.data(), std::min<DWORD>(waiting, console_events_looked_at),
                             &taken)) {
        for (DWORD i = 0; i < taken && first == LiveKey::none; ++i) first = live_key(waiting_events[i]);
    }
    return first;
}

// The key test changes no console mode; it only gives back the handle it opened. A live run's
// keys left unread would reach the program that has the console next.
void restore_console() {
    if (console_input && console_input != INVALID_HANDLE_VALUE) {
        if (keys_taken) FlushConsoleInputBuffer(console_input);
        CloseHandle(console_input);
    }
    console_input = INVALID_HANDLE_VALUE;
}
