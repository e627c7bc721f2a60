#pragma once

#include "device/discovery.h"
#include "dmx/transmit.h"

#include <optional>

// The exit statuses: after a normal stop or when no device is attached, after a failure, and
// after a command line that the tool refused before it listed, opened or sent anything.
constexpr int status_stopped = 0;
constexpr int status_failed = -1;
constexpr int status_refused = 2;

// One run of the tool: discovery and opening (of device 0, or of the device chosen), line setup,
// then frames until a key is pressed or the frames asked for are sent. Returns its exit status.
int run_sequence(const Transmission &transmission, const std::optional<DeviceChoice> &device);

// The device count and list with each device's serial number, as a run with a device chosen
// prints them; nothing is opened. Returns its exit status.
int list_only();
