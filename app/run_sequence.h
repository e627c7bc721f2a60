#pragma once

// The exit statuses: after a normal stop or when no device is attached, and after a failure.
constexpr int status_stopped = 0;
constexpr int status_failed = -1;

// One run of the tool: discovery and opening, line setup, then frames until a key is pressed.
// Returns its exit status.
int run_sequence(int argc, char *argv[]);
