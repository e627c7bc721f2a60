#pragma once

#include "dmx/transmit.h"

// The exit statuses: after a normal stop or when no device is attached, after a failure, and
// after a command line that the tool refused before it listed, opened or sent anything.
constexpr int status_stopped = 0;
constexpr int status_failed = -1;
constexpr int status_refused = 2;

// One run of the tool: discovery and opening, line setup, then frames until a key is pressed or
// the frames asked for are sent. Returns its exit status.
int run_sequence(const Transmission &transmission);

// The device count and list, as a run prints them; nothing is opened. Returns its exit status.
int list_only();
