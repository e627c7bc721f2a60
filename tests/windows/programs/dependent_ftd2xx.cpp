// A library under the driver's name that needs ftd2xx_dependency.dll, which no test puts where
// the system looks: the system does not load it, saying that a module is not found, which
// dmxtest must not take for the library itself missing.
#define FT_API __declspec(dllexport)
#include "driver/ftd2xx.h"

__declspec(dllimport) FT_STATUS dependency_status();

FT_STATUS FT_CALL FT_ListDevices(PVOID, PVOID, DWORD) { return dependency_status(); }
