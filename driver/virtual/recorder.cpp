#include "driver/virtual/recorder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace virtual_interface {

// Binary, so that the record has the same bytes and line ends on every platform.
Recorder::Recorder(const std::string &path) : file_(path, "the record", "wb") {}

void Recorder::event(const char *format, ...) {
    if (!file_) return;
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file_.get(), format, arguments);
    va_end(arguments);
    std::fputc('\n', file_.get());
    // A run may end by a signal at any moment: every event must already be in the file.
    file_.flush();
}

std::string settings_hex(const FTDCB &settings) {
    unsigned char bytes[sizeof settings];
    std::memcpy(bytes, &settings, sizeof settings);
    std::string hex;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

std::string byte_runs(const unsigned char *bytes, DWORD length) {
    std::string runs;
    char run[32];
    for (DWORD i = 0; i < length;) {
        DWORD end = i;
        while (end < length && bytes[end] == bytes[i]) ++end;
        std::snprintf(run, sizeof run, "%s%02x*%u", runs.empty() ? "" : ",", bytes[i], static_cast<unsigned>(end - i));
        runs += run;
        i = end;
    }
    return runs;
}

}  // namespace virtual_interface
