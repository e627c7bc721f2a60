#pragma once

#include "driver/ftd2xx.h"

// Reads the line settings, writes them back in the DMX512 format, aborts pending transfers and
// clears RTS. On a failure its message has been printed.
bool set_up_dmx_line(FT_HANDLE handle);
