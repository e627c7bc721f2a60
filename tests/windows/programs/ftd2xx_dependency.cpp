// What dependent_ftd2xx imports.
#define FT_API __declspec(dllexport)
#include "driver/ftd2xx.h"

// dependent_ftd2xx returns this from FT_ListDevices, which makes it need this library.
__declspec(dllexport) FT_STATUS dependency_status() { return FT_DEVICE_NOT_FOUND; }
