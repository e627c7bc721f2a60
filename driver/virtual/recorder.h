// The plain-text record of every call and of what went on the line, one event a line.
#pragma once

#include "driver/ftd2xx.h"
#include "driver/virtual/output_file.h"

#include <string>

namespace virtual_interface {

class Recorder {
public:
    explicit Recorder(const std::string &path);

#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void
    event(const char *format, ...);

    bool recording() const { return static_cast<bool>(file_); }

private:
    OutputFile file_;
};

// The record's forms of a settings record and of a run of bytes ("00*1,ff*512").
std::string settings_hex(const FTDCB &settings);
std::string byte_runs(const unsigned char *bytes, DWORD length);

}  // namespace virtual_interface
