#include "device/discovery.h"

#include "console/console.h"
#include "driver/common/text.h"
#include "driver/common/whole_number.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// Asks for the count and prints it; "listed" when there is a device to list.
Discovery count_devices(DWORD &count) {
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK)
        return failed("Can't determine number of devices!\n");
    console_print("Number of devices: %u\n", static_cast<unsigned>(count));
    if (count == 0) {
        console_print("No devices!\n");
        return Discovery::no_device;
    }
    return Discovery::listed;
}

// A device as the library listed it, its strings as given.
struct Listed {
    std::string description;
    std::string serial_number;  // empty when it has none
};

// The text after "Device I: " in the list, and after "Unable to open device I: ".
std::string listed_text(const Listed &device) {
    return shown(device.description.c_str()) + (device.serial_number.empty()
                                                    ? ", no serial number"
                                                    : ", serial number " + shown(device.serial_number.c_str()));
}

// The string a buffer of this size holds, also when a library filled it without its NUL.
template <std::size_t size>
std::string held_in(const char (&buffer)[size]) {
    return std::string(buffer, strnlen(buffer, size));
}

FT_STATUS query_serial_number(DWORD index, char (&serial_number)[FT_SERIAL_NUMBER_SIZE]) {
    return FT_ListDevices(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index)), serial_number,
                          FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
}

// The count, then each device's description and serial number, in a line of its own.
Discovery list_with_serial_numbers(std::vector<Listed> &devices) {
    DWORD count = 0;
    if (const Discovery outcome = count_devices(count); outcome != Discovery::listed) return outcome;
    for (DWORD index = 0; index < count; ++index) {
        char description[device_description_size] = {};
        char serial_number[FT_SERIAL_NUMBER_SIZE] = {};
        if (describe_device(index, description) != FT_OK) return failed("Can't get device name!\n");
        if (query_serial_number(index, serial_number) != FT_OK) return failed("Can't get device serial number!\n");
        devices.push_back({held_in(description), held_in(serial_number)});
        console_print("Device %u: %s\n", static_cast<unsigned>(index), listed_text(devices.back()).c_str());
    }
    return Discovery::listed;
}

// The index of the device chosen, or none when the choice names no device or several.
std::optional<DWORD> chosen_index(const DeviceChoice &choice, const std::vector<Listed> &devices) {
    const DWORD count = static_cast<DWORD>(devices.size());
    if (choice.index) {
        if (*choice.index < count) return choice.index;
        console_print("No device %u: the list has %u!\n", static_cast<unsigned>(*choice.index),
                      static_cast<unsigned>(count));
        return std::nullopt;
    }
    const auto has_it = [&](const Listed &device) { return device.serial_number == choice.serial_number; };
    const auto first = std::find_if(devices.begin(), devices.end(), has_it);
    if (first == devices.end()) {
        console_print("No device with serial number %s!\n", shown(choice.serial_number.c_str()).c_str());
        return std::nullopt;
    }
    if (std::count_if(devices.begin(), devices.end(), has_it) > 1) {
        console_print("More than one device has serial number %s!\n", shown(choice.serial_number.c_str()).c_str());
        return std::nullopt;
    }
    return static_cast<DWORD>(first - devices.begin());
}

// How the open names the device: by what no other device listed has, its serial number first,
// since two interfaces of one model share their description. Which of several that share a name
// the library opens is the library's matter, so a name that is not the device's own is not used.
std::optional<DWORD> own_name_flag(DWORD index, const std::vector<Listed> &devices) {
    const Listed &chosen = devices[index];
    const auto shared = [&](std::string Listed::*name) {
        return std::count_if(devices.begin(), devices.end(),
                             [&](const Listed &device) { return device.*name == chosen.*name; }) > 1;
    };
    if (!chosen.serial_number.empty() && !shared(&Listed::serial_number)) return FT_OPEN_BY_SERIAL_NUMBER;
    if (!shared(&Listed::description)) return FT_OPEN_BY_DESCRIPTION;
    return std::nullopt;
}

}  // namespace

Discovery list_devices(char (&description)[device_description_size]) {
    DWORD count = 0;
    if (const Discovery outcome = count_devices(count); outcome != Discovery::listed) return outcome;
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

std::optional<DeviceChoice> parse_device_choice(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.find_first_not_of("0123456789") == std::string_view::npos) {
        const std::optional<DWORD> index = whole_number<DWORD>(text);
        if (!index) return std::nullopt;
        return DeviceChoice{index, {}};
    }
    if (text.size() >= FT_SERIAL_NUMBER_SIZE) return std::nullopt;
    return DeviceChoice{std::nullopt, std::string(text)};
}

Discovery list_devices_with_serial_numbers() {
    std::vector<Listed> devices;
    return list_with_serial_numbers(devices);
}

Discovery discover_and_open_chosen(const DeviceChoice &choice, FT_HANDLE &handle) {
    std::vector<Listed> devices;
    if (const Discovery outcome = list_with_serial_numbers(devices); outcome != Discovery::listed) return outcome;
    const std::optional<DWORD> index = chosen_index(choice, devices);
    if (!index) return Discovery::failed;
    const std::optional<DWORD> flag = own_name_flag(*index, devices);
    if (!flag) {
        console_print("Device %u has neither a serial number nor a description of its own!\n",
                      static_cast<unsigned>(*index));
        return Discovery::failed;
    }
    const Listed &chosen = devices[*index];
    const std::string &name = *flag == FT_OPEN_BY_SERIAL_NUMBER ? chosen.serial_number : chosen.description;
    handle = FT_W32_CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | *flag, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        console_print("Unable to open device %u: %s\n", static_cast<unsigned>(*index), listed_text(chosen).c_str());
        return Discovery::failed;
    }
    return Discovery::opened;
}
