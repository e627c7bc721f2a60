#include "driver/virtual/output_file.h"

#include "driver/common/standard_error.h"
#include "driver/common/text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#if !defined(_WIN32)
#include <csignal>
#include <pthread.h>
#endif

namespace virtual_interface {
namespace {

// A signal whose default ends the process cuts a write to a file short, between two pages, and
// ends the process before anything is written again: what a run ended by Ctrl+C keeps in a file
// would end inside a frame or an event. Held back over each write, a signal ends the run once
// the write is whole. (No signal cuts a write on Windows.)
template <typename Write>
bool with_signals_held_back(Write write) {
#if defined(_WIN32)
    return write();
#else
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const bool written = write();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
#endif
}

}  // namespace

OutputFile::OutputFile(const std::string &path, const char *what, const char *mode) : path_(path), what_(what) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), mode);
    if (!file_) report(errno);
}

OutputFile::~OutputFile() { close(); }

void OutputFile::flush() {
    if (!file_ || with_signals_held_back([&] { return std::fflush(file_) == 0 && !std::ferror(file_); })) return;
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
