// The edit dmxtest makes to the settings record it read: the DMX512 line format, the rest kept.
#pragma once

#include "driver/ftd2xx.h"

inline void dmx512_edit(FTDCB &record) {
    record.BaudRate = 250000;
    record.ByteSize = 8;
    record.Parity = NOPARITY;
    record.StopBits = TWOSTOPBITS;
    record.fBinary = 1;
    record.fOutX = 0;
    record.fInX = 0;
    record.fErrorChar = 0;
    record.fRtsControl = RTS_CONTROL_DISABLE;
    record.fAbortOnError = 0;
}
