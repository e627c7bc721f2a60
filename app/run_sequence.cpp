#include "app/run_sequence.h"

#if defined(_WIN32)
#include "app/driver_loading.h"
#endif
#include "device/discovery.h"
#include "device/line_setup.h"
#include "dmx/channel_value.h"
#include "dmx/transmit.h"

int run_sequence(int argc, char *argv[]) {
    char description[device_description_size] = {};
    FT_HANDLE handle = INVALID_HANDLE_VALUE;
#if defined(_WIN32)
    if (!driver_library_found()) return status_failed;
#endif
    const Discovery discovery = discover_and_open(description, handle);
    if (discovery == Discovery::no_device) return status_stopped;
    if (discovery == Discovery::failed || !set_up_dmx_line(handle)) return status_failed;
    return transmit_until_key(handle, channel_value_from(argc, argv)) ? status_stopped : status_failed;
}
