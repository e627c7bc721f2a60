// The driver operations of a virtual DMX512 interface. It behaves as a real interface with its
// driver would, follows the scenario the environment describes and records what it is asked to do.
#include "driver/ftd2xx.h"
#include "driver/virtual/line.h"
#include "driver/virtual/line_watchers.h"
#include "driver/virtual/recorder.h"
#include "driver/virtual/scenario.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace virtual_interface {
namespace {

// Status codes the driver library reports besides FT_OK.
constexpr FT_STATUS status_device_not_found = 2;
constexpr FT_STATUS status_io_error = 4;
constexpr FT_STATUS status_invalid_parameter = 6;

constexpr std::size_t description_buffer_size = 64;
constexpr DWORD setdtr = 5;
constexpr DWORD clrdtr = 6;

struct Device {
    std::string description;
    bool held_elsewhere = false;
    bool open = false;
    FTDCB settings{};
};

struct Interface {
    Scenario scenario = scenario_from_environment();
    Recorder recorder{scenario.record_path};
    Line line{scenario.reported_settings, scenario.paced, scenario.line_faults, line_watchers(scenario.waveform_path, scenario.summary_path, scenario.line_frames)};
    std::vector<Device> devices;
    CallCounts calls;

    Interface() {
        for (std::size_t i = 0; i < scenario.descriptions.size(); ++i)
            devices.push_back({scenario.descriptions[i], scenario.held_elsewhere.count(static_cast<unsigned>(i)) > 0,
                               false, scenario.reported_settings});
    }

    // Counts a call of the operation and says whether the scenario makes this one fail.
    bool fails_now(const std::string &operation) { return count_call(calls, scenario, operation); }

    Device *open_device(FT_HANDLE handle) {
        for (Device &device : devices)
            if (handle == &device && device.open) return &device;
        return nullptr;
    }

    unsigned number_of(const Device *device) const { return static_cast<unsigned>(device - devices.data()) + 1; }
};

Interface &interface() {
    static Interface instance;
    return instance;
}

const char *pointer_form(const void *pointer) { return pointer ? "set" : "null"; }

const char *escape_name(DWORD function) {
    switch (function) {
    case SETRTS: return "SETRTS";
    case CLRRTS: return "CLRRTS";
    case setdtr: return "SETDTR";
    case clrdtr: return "CLRDTR";
    default: return "unknown";
    }
}

std::string escape_operation(DWORD function) {
    std::string name = escape_name(function);
    for (char &c : name) c = static_cast<char>(c - 'A' + 'a');
    return name;
}

FT_STATUS count_devices(DWORD *count, const void *second) {
    Interface &vi = interface();
    if (!count) {
        vi.recorder.line("FT_ListDevices arg1=null arg2=%s flags=0x%08x -> status=%u", pointer_form(second), FT_LIST_NUMBER_ONLY,
                         static_cast<unsigned>(status_invalid_parameter));
        return status_invalid_parameter;
    }
    if (vi.fails_now("count")) {
        vi.recorder.line("FT_ListDevices arg1=count arg2=%s flags=0x%08x -> status=%u injected", pointer_form(second),
                         FT_LIST_NUMBER_ONLY,
                         static_cast<unsigned>(status_io_error));
        return status_io_error;
    }
    *count = static_cast<DWORD>(vi.devices.size());
    vi.recorder.line("FT_ListDevices arg1=count arg2=%s flags=0x%08x -> status=0 count=%u", pointer_form(second),
                     FT_LIST_NUMBER_ONLY,
                     static_cast<unsigned>(*count));
    return FT_OK;
}

FT_STATUS describe_device(std::uintptr_t index, char *buffer) {
    Interface &vi = interface();
    const unsigned flags = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;
    if (index >= vi.devices.size() || !buffer) {
        vi.recorder.line("FT_ListDevices arg1=%lu buffer=%s flags=0x%08x -> status=%u", static_cast<unsigned long>(index),
                         pointer_form(buffer), flags, static_cast<unsigned>(status_device_not_found));
        return status_device_not_found;
    }
    if (vi.fails_now("name:" + std::to_string(index))) {
        vi.recorder.line("FT_ListDevices arg1=%lu buffer=set flags=0x%08x -> status=%u injected",
                         static_cast<unsigned long>(index), flags, static_cast<unsigned>(status_io_error));
        return status_io_error;
    }
    const std::string &description = vi.devices[index].description;
    std::size_t length = description.size() < description_buffer_size ? description.size() : description_buffer_size - 1;
    std::memcpy(buffer, description.data(), length);
    buffer[length] = '\0';
    vi.recorder.line("FT_ListDevices arg1=%lu buffer=set flags=0x%08x -> status=0 description=\"%s\"",
                     static_cast<unsigned long>(index), flags, buffer);
    return FT_OK;
}

// A settings record this interface can put on its line.
bool line_can_take(const FTDCB &settings) {
    constexpr DWORD slowest = 183, fastest = 3'000'000;
    return settings.BaudRate >= slowest && settings.BaudRate <= fastest &&
           (settings.ByteSize == 7 || settings.ByteSize == 8) && settings.Parity <= 4 &&
           (settings.StopBits == 0 || settings.StopBits == TWOSTOPBITS);
}

// The common shape of the operations that take only a handle.
template <typename Action>
BOOL on_open_device(const char *name, FT_HANDLE handle, const std::string &operation, Action action) {
    Interface &vi = interface();
    Device *device = vi.open_device(handle);
    if (!device) {
        vi.recorder.line("%s handle=%s -> 0 not-open", name, pointer_form(handle));
        return 0;
    }
    if (vi.fails_now(operation)) {
        vi.recorder.line("%s handle=%u -> 0 injected", name, vi.number_of(device));
        return 0;
    }
    vi.recorder.line("%s handle=%u -> 1", name, vi.number_of(device));
    action(*device);
    return 1;
}

}  // namespace
}  // namespace virtual_interface

using namespace virtual_interface;

extern "C" {

FT_API FT_STATUS FT_CALL FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags) {
    if (Flags == FT_LIST_NUMBER_ONLY) return count_devices(static_cast<DWORD *>(pArg1), pArg2);
    if (Flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION))
        return describe_device(reinterpret_cast<std::uintptr_t>(pArg1), static_cast<char *>(pArg2));
    interface().recorder.line("FT_ListDevices flags=0x%08x -> status=%u unsupported", static_cast<unsigned>(Flags),
                              static_cast<unsigned>(status_invalid_parameter));
    return status_invalid_parameter;
}

FT_API FT_HANDLE FT_CALL FT_W32_CreateFile(LPCSTR lpszName, DWORD dwAccess, DWORD dwShareMode,
                                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreate,
                                           DWORD dwAttrsAndFlags, HANDLE hTemplate) {
    Interface &vi = interface();
    const std::string name = lpszName ? lpszName : "";
    auto refuse = [&](const char *why) {
        vi.recorder.line("FT_W32_CreateFile name=\"%s\" access=0x%08x share=%u security=%s create=%u flags=0x%x "
                         "template=%s -> invalid %s",
                         name.c_str(), static_cast<unsigned>(dwAccess), static_cast<unsigned>(dwShareMode),
                         pointer_form(lpSecurityAttributes), static_cast<unsigned>(dwCreate),
                         static_cast<unsigned>(dwAttrsAndFlags), pointer_form(hTemplate), why);
        return static_cast<FT_HANDLE>(INVALID_HANDLE_VALUE);
    };
    if (vi.fails_now("open")) return refuse("injected");
    if (!lpszName || !(dwAttrsAndFlags & FT_OPEN_BY_DESCRIPTION) || dwCreate != OPEN_EXISTING)
        return refuse("unsupported");
    for (Device &device : vi.devices) {
        if (device.description != name) continue;
        if (device.held_elsewhere || device.open) return refuse("in-use");
        device.open = true;
        device.settings = vi.scenario.reported_settings;
        vi.recorder.line("FT_W32_CreateFile name=\"%s\" access=0x%08x share=%u security=%s create=%u flags=0x%x "
                         "template=%s -> handle=%u",
                         name.c_str(), static_cast<unsigned>(dwAccess), static_cast<unsigned>(dwShareMode),
                         pointer_form(lpSecurityAttributes), static_cast<unsigned>(dwCreate),
                         static_cast<unsigned>(dwAttrsAndFlags), pointer_form(hTemplate), vi.number_of(&device));
        return &device;
    }
    return refuse("not-found");
}

FT_API BOOL FT_CALL FT_W32_CloseHandle(FT_HANDLE ftHandle) {
    return on_open_device("FT_W32_CloseHandle", ftHandle, "close", [](Device &device) { device.open = false; });
}

FT_API BOOL FT_CALL FT_W32_GetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    Interface &vi = interface();
    Device *device = vi.open_device(ftHandle);
    if (!device || !lpftDcb) {
        vi.recorder.line("FT_W32_GetCommState handle=%s record=%s -> 0 %s", pointer_form(ftHandle),
                         pointer_form(lpftDcb), device ? "no-record" : "not-open");
        return 0;
    }
    if (vi.fails_now("getstate")) {
        vi.recorder.line("FT_W32_GetCommState handle=%u -> 0 injected", vi.number_of(device));
        return 0;
    }
    *lpftDcb = device->settings;
    vi.recorder.line("FT_W32_GetCommState handle=%u -> 1 record=%s", vi.number_of(device),
                     settings_hex(*lpftDcb).c_str());
    return 1;
}

FT_API BOOL FT_CALL FT_W32_SetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    Interface &vi = interface();
    Device *device = vi.open_device(ftHandle);
    if (!device || !lpftDcb) {
        vi.recorder.line("FT_W32_SetCommState handle=%s record=%s -> 0 %s", pointer_form(ftHandle),
                         pointer_form(lpftDcb), device ? "no-record" : "not-open");
        return 0;
    }
    const std::string written = settings_hex(*lpftDcb);
    const char *refusal = vi.fails_now("setstate") ? "injected" : !line_can_take(*lpftDcb) ? "unsupported" : nullptr;
    if (refusal) {
        vi.recorder.line("FT_W32_SetCommState handle=%u record=%s -> 0 %s", vi.number_of(device), written.c_str(),
                         refusal);
        return 0;
    }
    device->settings = *lpftDcb;
    vi.line.set_format(*lpftDcb);
    vi.recorder.line("FT_W32_SetCommState handle=%u record=%s -> 1 baud=%u bits=%u parity=%u stop=%u",
                     vi.number_of(device), written.c_str(), static_cast<unsigned>(lpftDcb->BaudRate),
                     lpftDcb->ByteSize, lpftDcb->Parity, lpftDcb->StopBits);
    return 1;
}

FT_API BOOL FT_CALL FT_W32_PurgeComm(FT_HANDLE ftHandle, DWORD dwMask) {
    Interface &vi = interface();
    Device *device = vi.open_device(ftHandle);
    const DWORD known = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    const char *refusal = !device                 ? "not-open"
                          : vi.fails_now("purge") ? "injected"
                          : (dwMask & ~known)     ? "unsupported"
                                                  : nullptr;
    vi.recorder.line("FT_W32_PurgeComm handle=%u mask=0x%x -> %d%s%s", device ? vi.number_of(device) : 0,
                     static_cast<unsigned>(dwMask), refusal ? 0 : 1, refusal ? " " : "", refusal ? refusal : "");
    return refusal ? 0 : 1;
}

FT_API BOOL FT_CALL FT_W32_EscapeCommFunction(FT_HANDLE ftHandle, DWORD dwFunc) {
    Interface &vi = interface();
    Device *device = vi.open_device(ftHandle);
    const bool known = dwFunc == SETRTS || dwFunc == CLRRTS || dwFunc == setdtr || dwFunc == clrdtr;
    const char *refusal = !device                                  ? "not-open"
                          : !known                                 ? "unsupported"
                          : vi.fails_now(escape_operation(dwFunc)) ? "injected"
                                                                   : nullptr;
    vi.recorder.line("FT_W32_EscapeCommFunction handle=%u function=%u %s -> %d%s%s", device ? vi.number_of(device) : 0,
                     static_cast<unsigned>(dwFunc), escape_name(dwFunc), refusal ? 0 : 1, refusal ? " " : "",
                     refusal ? refusal : "");
    if (!refusal && (dwFunc == SETRTS || dwFunc == CLRRTS)) vi.recorder.line("line rts=%d", dwFunc == SETRTS);
    return refusal ? 0 : 1;
}

FT_API BOOL FT_CALL FT_W32_SetCommBreak(FT_HANDLE ftHandle) {
    return on_open_device("FT_W32_SetCommBreak", ftHandle, "setbreak",
                          [](Device &) {
                              interface().recorder.line("line break-on");
                              interface().line.begin_break();
                          });
}

FT_API BOOL FT_CALL FT_W32_ClearCommBreak(FT_HANDLE ftHandle) {
    return on_open_device("FT_W32_ClearCommBreak", ftHandle, "clearbreak",
                          [](Device &) {
                              interface().recorder.line("line break-off");
                              interface().line.end_break();
                          });
}

FT_API BOOL FT_CALL FT_W32_WriteFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesWritten,
                                     LPOVERLAPPED lpOverlapped) {
    Interface &vi = interface();
    Device *device = vi.open_device(ftHandle);
    const unsigned number = device ? vi.number_of(device) : 0;
    const unsigned before = lpBytesWritten ? static_cast<unsigned>(*lpBytesWritten) : 0;
    const char *refusal = !device                               ? "not-open"
                          : !lpBuffer || !lpBytesWritten        ? "no-buffer"
                          : lpOverlapped                        ? "unsupported"
                          : vi.fails_now("write")               ? "injected"
                                                                : nullptr;
    if (refusal) {
        vi.recorder.line("FT_W32_WriteFile handle=%u length=%u written=%u overlapped=%s -> 0 %s", number,
                         static_cast<unsigned>(nBufferSize), before, pointer_form(lpOverlapped), refusal);
        return 0;
    }
    const auto *bytes = static_cast<const unsigned char *>(lpBuffer);
    auto short_write = vi.scenario.short_writes.find(vi.calls["write"]);
    DWORD accepted = short_write != vi.scenario.short_writes.end() && short_write->second < nBufferSize
                         ? short_write->second
                         : nBufferSize;
    // Spelling out the bytes costs more than all the rest of a write: only for a record.
    if (vi.recorder.recording()) {
        const std::string given = byte_runs(bytes, nBufferSize);
        vi.recorder.line("FT_W32_WriteFile handle=%u length=%u written=%u overlapped=null data=%s -> 1 written=%u",
                         number, static_cast<unsigned>(nBufferSize), before, given.c_str(),
                         static_cast<unsigned>(accepted));
        vi.recorder.line("line data=%s", accepted == nBufferSize ? given.c_str() : byte_runs(bytes, accepted).c_str());
    }
    vi.line.send(bytes, accepted);
    *lpBytesWritten = accepted;
    return 1;
}

}  // extern "C"
