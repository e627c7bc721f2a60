#pragma once

#include "driver/ftd2xx.h"

// Changes a settings record read from the driver into the DMX512 line format; every field that
// format does not name keeps its value.
void apply_dmx512_format(FTDCB &settings);

// Reads the line settings, writes them back in the DMX512 format, aborts pending transfers and
// clears RTS. On a failure its message has been printed.
bool set_up_dmx_line(FT_HANDLE handle);
