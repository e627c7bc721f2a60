#pragma once

// One run of the tool: discovery and opening, line setup, then frames until a key is pressed.
// Returns the exit status: 0 after a normal stop or when no device is attached, -1 on a failure.
int run_sequence(int argc, char *argv[]);
