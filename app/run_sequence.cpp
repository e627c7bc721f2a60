#include "app/run_sequence.h"

#if defined(_WIN32)
#include "app/driver_loading.h"
#endif
#include "device/discovery.h"
#include "device/line_setup.h"

namespace {

// On Windows the tool loads the driver library itself, and says so when it cannot; elsewhere the
// system loaded it with the tool.
bool driver_ready() {
#if defined(_WIN32)
    return driver_library_found();
#else
    return true;
#endif
}

}  // namespace

int run_sequence(const Transmission &transmission, const std::optional<DeviceChoice> &device) {
    char description[device_description_size] = {};
    FT_HANDLE handle = INVALID_HANDLE_VALUE;
    if (!driver_ready()) return status_failed;
    const Discovery discovery =
        device ? discover_and_open_chosen(*device, handle) : discover_and_open(description, handle);
    if (discovery == Discovery::no_device) return status_stopped;
    if (discovery == Discovery::failed || !set_up_dmx_line(handle)) return status_failed;
    return transmit_until_key(handle, transmission) ? status_stopped : status_failed;
}

int list_only() {
    if (!driver_ready()) return status_failed;
    return list_devices_with_serial_numbers() == Discovery::failed ? status_failed : status_stopped;
}
