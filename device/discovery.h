#pragma once

#include "driver/ftd2xx.h"

#include <cstddef>

constexpr std::size_t device_description_size = FT_DESCRIPTION_SIZE;

enum class Discovery { listed, opened, no_device, failed };

// Counts and lists the devices; the buffer holds the last one's description. On a failure its
// message has been printed.
Discovery list_devices(char (&description)[device_description_size]);

// Counts and lists the devices, then opens device 0 by its description. On a failure its
// message has been printed.
Discovery discover_and_open(char (&description)[device_description_size], FT_HANDLE &handle);
