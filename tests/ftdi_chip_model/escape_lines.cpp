// Calls the escape functions of our libftd2xx.so on the chip model's interface in the guest, one
// after another, so that the model's report shows what each did to the line as the chip saw it:
// a break of 5 ms; RTS cleared and set; DTR cleared and set; another break of 5 ms.
//   escape_lines DESCRIPTION
#include "driver/ftd2xx.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: escape_lines DESCRIPTION\n");
        return 2;
    }
    FT_HANDLE handle = FT_W32_CreateFile(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "escape_lines: cannot open \"%s\"\n", argv[1]);
        return 1;
    }
    // 5 ms apart, long beside a control transfer, so that each reaches the chip in its own time.
    for (const DWORD function : {SETBREAK, CLRBREAK, CLRRTS, SETRTS, CLRDTR, SETDTR, SETBREAK, CLRBREAK}) {
        if (!FT_W32_EscapeCommFunction(handle, function)) {
            std::fprintf(stderr, "escape_lines: escape function %u failed\n", static_cast<unsigned>(function));
            FT_W32_CloseHandle(handle);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FT_W32_CloseHandle(handle);
    return 0;
}
