#pragma once

#include "driver/ftd2xx.h"

#include <cstdint>

// Sends the frame of the channel value behind a break, again and again, until a key press
// waits; then sets RTS and closes the device. On a failure its message has been printed.
bool transmit_until_key(FT_HANDLE handle, std::uint8_t channel_value);
