// The console's input buffer as the tests fill and inspect it.
#pragma once

#include <vector>
#include <windows.h>

namespace console_input {

enum class Key { down, up };

INPUT_RECORD key(Key state, WORD virtual_key, wchar_t character, DWORD control_keys = 0);
INPUT_RECORD mouse_moved();
INPUT_RECORD focus_gained();
INPUT_RECORD window_resized();

// The input buffer of the console this process is attached to, or INVALID_HANDLE_VALUE.
HANDLE open();
// Leaves exactly these events waiting, in this order.
bool replace_waiting(HANDLE input, const std::vector<INPUT_RECORD> &events);
std::vector<INPUT_RECORD> waiting(HANDLE input);

bool operator==(const INPUT_RECORD &a, const INPUT_RECORD &b);

}  // namespace console_input
