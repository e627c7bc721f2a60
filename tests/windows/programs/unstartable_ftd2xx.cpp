// A library under the driver's name whose start fails, so that the system does not load it:
// dmxtest must say that it is there but failed to load, with the system's reason.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) { return reason != DLL_PROCESS_ATTACH; }
