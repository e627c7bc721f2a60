#include "driver/virtual/recorder.h"

#include <cstdarg>
#include <cstring>

namespace virtual_interface {

Recorder::Recorder(const std::string &path) {
    if (path.empty()) return;
    // Binary, so that the record has the same bytes and line ends on every platform.
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) std::fprintf(stderr, "virtual interface: cannot write the record to %s\n", path.c_str());
}

Recorder::~Recorder() {
    if (file_) std::fclose(file_);
}

void Recorder::line(const char *format, ...) {
    if (!file_) return;
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file_, format, arguments);
    va_end(arguments);
    std::fputc('\n', file_);
    // A run may end by a signal at any moment: every event must already be in the file.
    std::fflush(file_);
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
