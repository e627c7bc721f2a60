#include "app/run_sequence.h"

#include "device/discovery.h"
#include "device/line_setup.h"

int run_sequence(const Transmission &transmission) {
    char description[device_description_size] = {};
    FT_HANDLE handle = INVALID_HANDLE_VALUE;
    const Discovery discovery = discover_and_open(description, handle);
    if (discovery == Discovery::no_device) return status_stopped;
    if (discovery == Discovery::failed || !set_up_dmx_line(handle)) return status_failed;
    return transmit_until_key(handle, transmission) ? status_stopped : status_failed;
}

int list_only() {
    char description[device_description_size] = {};
    return list_devices(description) == Discovery::failed ? status_failed : status_stopped;
}
