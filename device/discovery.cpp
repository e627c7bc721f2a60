#include "device/discovery.h"

#include "console/console.h"
#include "driver/common/text.h"

#include <cstdint>
#include <string>

namespace {

FT_STATUS describe_device(DWORD index, char (&description)[device_description_size]) {
    return FT_ListDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)), description,
                          FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
}

// Anyone can program a chip's strings, and a library may pass them on raw: print them printable,
// but open by the bytes as given, which the library matches.
std::string shown(const char *description) { return ftd2xx_common::printable(description); }

Discovery failed(const char *message) {
    report_failure(message);
    return Discovery::failed;
}

}  // namespace

Discovery list_devices(char (&description)[device_description_size]) {
    DWORD count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK)
        return failed("Can't determine number of devices!\n");
    console_print("Number of devices: %u\n", static_cast<unsigned>(count));
    if (count == 0) {
        console_print("No devices!\n");
        return Discovery::no_device;
    }
    for (DWORD index = 0; index < count; ++index) {
        if (describe_device(index, description) != FT_OK) return failed("Can't get device name!\n");
        console_print("Device %u: %s\n", static_cast<unsigned>(index), shown(description).c_str());
    }
    return Discovery::listed;
}

Discovery discover_and_open(char (&description)[device_description_size], FT_HANDLE &handle) {
    if (const Discovery outcome = list_devices(description); outcome != Discovery::listed) return outcome;
    // The list left the last device's description in the buffer: ask for device 0's again, and
    // fail rather than open another device when it cannot be had.
    if (describe_device(0, description) != FT_OK) return failed("Can't get device name!\n");
    handle = FT_W32_CreateFile(description, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        console_print("Unable to open device 0: %s\n", shown(description).c_str());
        return Discovery::failed;
    }
    return Discovery::opened;
}
