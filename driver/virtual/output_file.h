// A file the virtual interface writes for whoever runs it: the record, the waveform, the
// receiver's summary. One that cannot be written (a full disk, a FIFO that nobody reads or whose
// reader has gone) is reported once on standard error, with its name and why, and written no
// more; the run goes on as it would. Opening it never waits for a reader.
#pragma once

#include <cstdio>
#include <string>

namespace virtual_interface {

class OutputFile {
public:
    // `what` names the file in the report ("the record"); `mode` is fopen's.
    OutputFile(const std::string &path, const char *what, const char *mode);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Null when the file could not be opened or written, or is closed.
    std::FILE *get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }

    // Hands what was written to the system, so that a run ended by a signal has it in the file.
    void flush();
    void close();

private:
    void report(const std::string &why) const;

    std::FILE *file_ = nullptr;
    std::string path_;
    const char *what_;
};

}  // namespace virtual_interface
