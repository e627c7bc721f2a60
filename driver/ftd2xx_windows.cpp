// The driver's operations on Windows: each one calls the operation of the same published name in
// the FTD2XX.dll that ftd2xx_library loaded.
#include "driver/ftd2xx.h"
#include "driver/ftd2xx_loading.h"

#include <string>

namespace {

// Every operation the tool calls, by its published name.
#define FTD2XX_OPERATIONS(operation)                                                                             \
    operation(FT_ListDevices) operation(FT_W32_CreateFile) operation(FT_W32_CloseHandle)                         \
        operation(FT_W32_GetCommState) operation(FT_W32_SetCommState) operation(FT_W32_PurgeComm)                \
            operation(FT_W32_EscapeCommFunction) operation(FT_W32_SetCommBreak) operation(FT_W32_ClearCommBreak) \
                operation(FT_W32_WriteFile)

#if !defined(_WIN64)
// What the library's 32-bit exports take off the stack, as their stdcall decoration in
// ftd2xx.def gives it: a declaration with another convention or other arguments fails the build.
template <class Result, class... Arguments>
constexpr unsigned long stack_bytes(Result(__stdcall *)(Arguments...)) {
    return (0ul + ... + ((sizeof(Arguments) + 3) / 4 * 4));
}
#include "driver/ftd2xx_decorations.h"
#endif

struct Operations {
#define DECLARED(name) decltype(&::name) name = nullptr;
    FTD2XX_OPERATIONS(DECLARED)
#undef DECLARED
};

Operations operations;

// The folder names from GetModuleFileNameW and GetSystemDirectoryW, which may be longer than
// MAX_PATH; each says how much room it needs, or fills all the room it has when cut short.
std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring system_folder() {
    std::wstring path(GetSystemDirectoryW(nullptr, 0), L'\0');
    path.resize(GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size())));
    return path;
}

// The library at that path, without the system's dialog when it cannot be loaded; its own
// imports are looked for beside it first.
HMODULE load_from(const std::wstring &folder) {
    DWORD mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &mode);
    HMODULE library = LoadLibraryExW((folder + L"\\FTD2XX.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD status = GetLastError();
    SetThreadErrorMode(mode, nullptr);
    SetLastError(status);
    return library;
}

template <class Pointer>
const char *find(HMODULE library, const char *name, Pointer &operation, const char *missing) {
    if (missing) return missing;
    operation = reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
    return operation ? nullptr : name;
}

Ftd2xxLibrary with_operations(HMODULE library) {
    const char *missing = nullptr;
#define FIND(name) missing = find(library, #name, operations.name, missing);
    FTD2XX_OPERATIONS(FIND)
#undef FIND
    if (!missing) return {Ftd2xxLoading::loaded, 0, {}, nullptr};
    std::string path(MAX_PATH, '\0');
    path.resize(GetModuleFileNameA(library, path.data(), static_cast<DWORD>(path.size())));
    FreeLibrary(library);
    return {Ftd2xxLoading::operation_missing, 0, path, missing};
}

// The program's folder first, as Windows itself looks; the current folder never, so that no
// FTD2XX.dll left beside a document is taken for the driver. A folder whose library is there but
// cannot be loaded tells more than one where none is.
Ftd2xxLibrary load() {
    unsigned long status = ERROR_MOD_NOT_FOUND;
    for (const std::wstring &folder : {program_folder(), system_folder()}) {
        if (HMODULE library = load_from(folder)) return with_operations(library);
        if (status == ERROR_MOD_NOT_FOUND) status = GetLastError();
    }
    return {Ftd2xxLoading::not_found, status, {}, nullptr};
}

}  // namespace

const Ftd2xxLibrary &ftd2xx_library() {
    static const Ftd2xxLibrary library = load();
    return library;
}

FT_STATUS FT_CALL FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags) {
    return operations.FT_ListDevices(pArg1, pArg2, Flags);
}

FT_HANDLE FT_CALL FT_W32_CreateFile(LPCSTR lpszName, DWORD dwAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreate, DWORD dwAttrsAndFlags,
                                    HANDLE hTemplate) {
    return operations.FT_W32_CreateFile(lpszName, dwAccess, dwShareMode, lpSecurityAttributes, dwCreate,
                                        dwAttrsAndFlags, hTemplate);
}

BOOL FT_CALL FT_W32_CloseHandle(FT_HANDLE ftHandle) { return operations.FT_W32_CloseHandle(ftHandle); }

BOOL FT_CALL FT_W32_GetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    return operations.FT_W32_GetCommState(ftHandle, lpftDcb);
}

BOOL FT_CALL FT_W32_SetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    return operations.FT_W32_SetCommState(ftHandle, lpftDcb);
}

BOOL FT_CALL FT_W32_PurgeComm(FT_HANDLE ftHandle, DWORD dwMask) {
    return operations.FT_W32_PurgeComm(ftHandle, dwMask);
}

BOOL FT_CALL FT_W32_EscapeCommFunction(FT_HANDLE ftHandle, DWORD dwFunc) {
    return operations.FT_W32_EscapeCommFunction(ftHandle, dwFunc);
}

BOOL FT_CALL FT_W32_SetCommBreak(FT_HANDLE ftHandle) { return operations.FT_W32_SetCommBreak(ftHandle); }

BOOL FT_CALL FT_W32_ClearCommBreak(FT_HANDLE ftHandle) { return operations.FT_W32_ClearCommBreak(ftHandle); }

BOOL FT_CALL FT_W32_WriteFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesWritten,
                              LPOVERLAPPED lpOverlapped) {
    return operations.FT_W32_WriteFile(ftHandle, lpBuffer, nBufferSize, lpBytesWritten, lpOverlapped);
}
