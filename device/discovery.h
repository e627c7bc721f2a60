#pragma once

#include "driver/ftd2xx.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t device_description_size = FT_DESCRIPTION_SIZE;

enum class Discovery { listed, opened, no_device, failed };

// Counts and lists the devices; the buffer holds the last one's description. On a failure its
// message has been printed.
Discovery list_devices(char (&description)[device_description_size]);

// Counts and lists the devices, then opens device 0 by its description. On a failure its
// message has been printed.
Discovery discover_and_open(char (&description)[device_description_size], FT_HANDLE &handle);

// The interface a person chose: by its index in the list, or by its serial number.
struct DeviceChoice {
    std::optional<DWORD> index;  // none when chosen by the serial number
    std::string serial_number;
};

// Digits alone are an index; any other text of 1 to FT_SERIAL_NUMBER_SIZE - 1 bytes is a serial
// number. None for anything else: no device can have it.
std::optional<DeviceChoice> parse_device_choice(std::string_view text);

// Counts and lists the devices, each with its serial number; nothing is opened. On a failure its
// message has been printed.
Discovery list_devices_with_serial_numbers();

// Counts and lists the devices with their serial numbers, then opens the one chosen: by its serial
// number when no other device has it, else by its description when no other has that. On a
// failure, also a choice that names no device or none alone, its message has been printed and
// nothing has been opened.
Discovery discover_and_open_chosen(const DeviceChoice &choice, FT_HANDLE &handle);
