/*
 * Points descriptor 2 at a temporary file while a TraceCapture lives, so that output is caught
 * whether it goes through stdio or straight to the descriptor. The constructor keeps a duplicate
 * of the old standard error, which the destructor puts back before it removes the file.
 */
#include "tests/driver/linux/trace_capture.h"

#include "tests/common/text_files.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

TraceCapture::TraceCapture(bool trace_on) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ftd2xx-trace-XXXXXX").string();
    const int file = mkstemp(pattern.data());
    if (file < 0) throw std::runtime_error("mkstemp failed");
    path_ = pattern;
    // Text buffered before the capture belongs to the old standard error, not to the file.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    // Descriptor 2 keeps the file open from here on.
    close(file);
    if (trace_on)
        setenv("DMXTEST_LINUX_TRACE", "1", 1);
    else
        unsetenv("DMXTEST_LINUX_TRACE");
}

TraceCapture::~TraceCapture() {
    unsetenv("DMXTEST_LINUX_TRACE");
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::remove(path_.c_str());
}

std::vector<std::string> TraceCapture::lines() const { return text_files::lines_in_file(path_); }

std::string TraceCapture::last_line() const {
    const std::vector<std::string> all = lines();
    return all.empty() ? std::string() : all.back();
}

std::vector<std::string> lines_with(const std::vector<std::string> &lines, const std::vector<std::string> &parts) {
    std::vector<std::string> found;
    for (const std::string &line : lines) {
        bool all = true;
        // With no parts, every line is kept.
        for (const std::string &part : parts) all = all && line.find(part) != std::string::npos;
        if (all) found.push_back(line);
    }
    return found;
}
