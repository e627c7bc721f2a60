#include "driver/virtual/output_file.h"

#include "driver/common/standard_error.h"
#include "driver/common/text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace virtual_interface {

OutputFile::OutputFile(const std::string &path, const char *what, const char *mode) : path_(path), what_(what) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), mode);
    if (!file_) report(errno);
}

OutputFile::~OutputFile() { close(); }

void OutputFile::flush() {
    if (!file_ || (std::fflush(file_) == 0 && !std::ferror(file_))) return;
    const int error = errno;
    std::fclose(std::exchange(file_, nullptr));
    report(error);
}

void OutputFile::close() {
    flush();
    if (file_ && std::fclose(std::exchange(file_, nullptr)) != 0) report(errno);
}

// The path is the environment's, shown printable.
void OutputFile::report(int error) const {
    ftd2xx_common::write_to_standard_error(std::string("virtual interface: cannot write ") + what_ + " to " +
                                           ftd2xx_common::printable(path_) + ": " + std::strerror(error) + "\n");
}

}  // namespace virtual_interface
