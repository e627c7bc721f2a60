// The driver's operations on Windows: each one calls the operation of the same published name in
// the FTD2XX.dll that ftd2xx_library loaded.
#include "driver/ftd2xx.h"
#include "driver/ftd2xx_loading.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// Messages are UTF-8 whatever the system's code pages, so that every letter of a name survives.
std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::string bytes(WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    return bytes;
}

// The system's words for an error, in its language, on one line and without the final full stop,
// so that they end a message.
std::string system_words(DWORD status) {
    wchar_t words[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, status, 0,
                                        words, static_cast<DWORD>(std::size(words)), nullptr);
    std::wstring line;
    for (const wchar_t letter : std::wstring_view(words, length)) {
        const bool line_break = letter == L'\r' || letter == L'\n';
        if (!line_break)
            line += letter;
        else if (!line.empty() && line.back() != L' ')
            line += L' ';
    }
    while (!line.empty() && (line.back() == L' ' || line.back() == L'.')) line.pop_back();
    return utf8(line);
}

// The library at that path, without the system's dialog when it cannot be loaded; its own
// imports are looked for beside it first.
HMODULE load_from(const std::wstring &path) {
    DWORD mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &mode);
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD status = GetLastError();
    SetThreadErrorMode(mode, nullptr);
    SetLastError(status);
    return library;
}

bool exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

template <class Pointer>
const char *find(HMODULE library, const char *name, Pointer &operation, const char *missing) {
    if (missing) return missing;
    operation = reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
    return operation ? nullptr : name;
}

Ftd2xxLibrary with_operations(HMODULE library, const std::wstring &path) {
    const char *missing = nullptr;
#define FIND(name) missing = find(library, #name, operations.name, missing);
    FTD2XX_OPERATIONS(FIND)
#undef FIND
    if (!missing) return {Ftd2xxLoading::loaded, 0, {}, {}, nullptr};
    FreeLibrary(library);
    return {Ftd2xxLoading::operation_missing, 0, utf8(path), {}, missing};
}

// A library that is there but failed to load. Where the system says that a module was not found,
// the module is one the library needs: the library itself is there.
Ftd2xxLibrary unusable(const std::wstring &path, DWORD status) {
    if (status == ERROR_BAD_EXE_FORMAT) return {Ftd2xxLoading::wrong_kind, status, utf8(path), {}, nullptr};
    std::string reason = status == ERROR_MOD_NOT_FOUND ? "a DLL it needs is missing" : system_words(status);
    return {Ftd2xxLoading::not_loaded, status, utf8(path), std::move(reason), nullptr};
}

// The program's folder first, as Windows itself looks; the current folder never, so that no
// FTD2XX.dll left beside a document is taken for the driver. A library there that cannot be
// loaded gives way to the system folder's, as with Windows' own search; when that one is not
// loaded either, the first is told of: it tells more than a folder where none is.
Ftd2xxLibrary load() {
    std::optional<Ftd2xxLibrary> unusable_library;
    unsigned long status = ERROR_MOD_NOT_FOUND;
    for (const std::wstring &folder : {program_folder(), system_folder()}) {
        const std::wstring path = folder + L"\\FTD2XX.dll";
        if (HMODULE library = load_from(path)) return with_operations(library, path);
        const DWORD error = GetLastError();
        if (!unusable_library && exists(path)) unusable_library = unusable(path, error);
        if (status == ERROR_MOD_NOT_FOUND) status = error;
    }
    return unusable_library.value_or(Ftd2xxLibrary{Ftd2xxLoading::not_found, status, {}, {}, nullptr});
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
