/*
 * Builds console input records and moves them in and out of the real console input buffer. The
 * handle from open serves both replace_waiting, which empties the buffer before filling it, and
 * waiting, which copies the contents without consuming them. The equality operator then lets such
 * a copy be checked against the records that were written.
 */
#include "console_input.h"

#include <cstring>

namespace console_input {

INPUT_RECORD key(Key state, WORD virtual_key, wchar_t character, DWORD control_keys) {
    INPUT_RECORD event{};
    event.EventType = KEY_EVENT;
    KEY_EVENT_RECORD &record = event.Event.KeyEvent;
    record.bKeyDown = state == Key::down;
    record.wRepeatCount = 1;
    record.wVirtualKeyCode = virtual_key;
    record.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    record.uChar.UnicodeChar = character;
    record.dwControlKeyState = control_keys;
    return event;
}

INPUT_RECORD mouse_moved() {
    INPUT_RECORD event{};
    event.EventType = MOUSE_EVENT;
    event.Event.MouseEvent.dwMousePosition = {4, 2};
    event.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    return event;
}

INPUT_RECORD focus_gained() {
    INPUT_RECORD event{};
    event.EventType = FOCUS_EVENT;
    event.Event.FocusEvent.bSetFocus = TRUE;
    return event;
}

INPUT_RECORD window_resized() {
    INPUT_RECORD event{};
    event.EventType = WINDOW_BUFFER_SIZE_EVENT;
    event.Event.WindowBufferSizeEvent.dwSize = {80, 25};
    return event;
}

HANDLE open() {
    // CONIN$ reaches the console even when standard input is redirected. Peeking needs read
    // access; flushing and writing need write access.
    return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

bool replace_waiting(HANDLE input, const std::vector<INPUT_RECORD> &events) {
    if (!FlushConsoleInputBuffer(input)) return false;
    // The flush alone has already left nothing waiting.
    if (events.empty()) return true;
    DWORD written = 0;
    // A partial write counts as failure, though the events that did get in stay waiting.
    return WriteConsoleInputW(input, events.data(), static_cast<DWORD>(events.size()), &written) &&
           written == events.size();
}

std::vector<INPUT_RECORD> waiting(HANDLE input) {
    DWORD count = 0;
    // A failed query and an empty buffer both give an empty vector, so callers cannot tell them
    // apart.
    if (!GetNumberOfConsoleInputEvents(input, &count) || count == 0) return {};
    std::vector<INPUT_RECORD> events(count);
    DWORD seen = 0;
    if (!PeekConsoleInputW(input, events.data(), count, &seen)) return {};
    // Drops the zeroed tail if the peek returned fewer events than were counted.
    events.resize(seen);
    return events;
}

bool operator==(const INPUT_RECORD &a, const INPUT_RECORD &b) {
    if (a.EventType != b.EventType) return false;
    switch (a.EventType) {
    case KEY_EVENT: {
        const KEY_EVENT_RECORD &x = a.Event.KeyEvent, &y = b.Event.KeyEvent;
        // Repeat count and scan code are left out, so keys differing only there are equal.
        return x.bKeyDown == y.bKeyDown && x.wVirtualKeyCode == y.wVirtualKeyCode &&
               x.uChar.UnicodeChar == y.uChar.UnicodeChar && x.dwControlKeyState == y.dwControlKeyState;
    }
    case MOUSE_EVENT: return std::memcmp(&a.Event.MouseEvent, &b.Event.MouseEvent, sizeof a.Event.MouseEvent) == 0;
    case FOCUS_EVENT: return a.Event.FocusEvent.bSetFocus == b.Event.FocusEvent.bSetFocus;
    case WINDOW_BUFFER_SIZE_EVENT:
        return a.Event.WindowBufferSizeEvent.dwSize.X == b.Event.WindowBufferSizeEvent.dwSize.X &&
               a.Event.WindowBufferSizeEvent.dwSize.Y == b.Event.WindowBufferSizeEvent.dwSize.Y;
    // Other types, such as MENU_EVENT, never compare equal, even to themselves.
    default: return false;
    }
}

}  // namespace console_input
