// A library under the driver's name that has only the first of its operations: dmxtest must name
// the first one it lacks rather than start.
#define FT_API __declspec(dllexport)
#include "driver/ftd2xx.h"

FT_STATUS FT_CALL FT_ListDevices(PVOID, PVOID, DWORD) { return FT_DEVICE_NOT_FOUND; }
