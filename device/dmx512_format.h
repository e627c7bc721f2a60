#pragma once

#include "driver/ftd2xx.h"

// Changes a settings record read from the driver into the DMX512 line format; every field that
// format does not name keeps its value.
void apply_dmx512_format(FTDCB &settings);
