/*
 * Prepares an opened device for transmission, ending at the first driver call that fails.
 */
#include "device/line_setup.h"

#include "console/console.h"
#include "device/dmx512_format.h"

bool set_up_dmx_line(FT_HANDLE handle) {
    FTDCB settings;
    if (!FT_W32_GetCommState(handle, &settings)) return report_failure("Can't get CommState!\n");
    // Changes only the record in memory; reading it first lets the unnamed fields go back as the
    // driver gave them.
    apply_dmx512_format(settings);
    if (!FT_W32_SetCommState(handle, &settings)) return report_failure("Unable to set baud rate and line coding!\n");
    if (!FT_W32_PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT)) return report_failure("PurgeComm failed!\n");
    if (!FT_W32_EscapeCommFunction(handle, CLRRTS)) return report_failure("EscapeCommFunction failed!\n");
    return true;
}
